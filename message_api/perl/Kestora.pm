# Kestora: the message API for Perl scripts, a thin layer over libtolvoMessage.so.
#
#   use FindBin; use lib "$FindBin::Bin/../perl";  # from the installation's Scripts folder
#   use Kestora;
#   my $out = Kestora::OutgoingMessage->new;
#   $out->tolvoSMSport('COM3'); $out->DestinationMobile('+491701234567');
#   $out->MessageText('Hello'); $out->Send or die "not queued";
#
#   my $in = Kestora::IncomingMessage->new;
#   $in->tolvoSMSport('COM3');
#   while ($in->Read) { print $in->MobileNumber, ': ', $in->MessageText, "\n"; $in->Delete }
#
# Properties are accessor methods: with an argument they set, without they get. Methods return
# true or false, as the C functions do.
package Kestora;

use strict;
use warnings;

use File::Basename qw(dirname);
use File::Spec;
use FFI::Platypus 2.00;
use FFI::Platypus::Buffer qw(buffer_to_scalar);

our $VERSION = '1.00';

# The library lies one folder up in a build's folder; an installed one is on the loader's path.
my $ffi = FFI::Platypus->new(api => 2);
my $beside = File::Spec->catfile(dirname(File::Spec->rel2abs(__FILE__)), File::Spec->updir,
                                 'libtolvoMessage.so');
$ffi->lib(-e $beside ? $beside : 'libtolvoMessage.so.0');

# Character strings go over as UTF-8; byte strings as they are (the library reads bytes that
# are not UTF-8 as Windows-1252).
sub _bytes {
    my ($value) = @_;
    my $bytes = defined $value ? "$value" : '';
    utf8::encode($bytes) if utf8::is_utf8($bytes);
    return $bytes;
}

sub _text {
    my ($pointer, $length) = @_;
    return '' unless $pointer && $length;
    my $text = buffer_to_scalar($pointer, $length);
    utf8::decode($text);
    return $text;
}

# Attaches C function "<prefix>_<name>" as a Perl sub of the class.
sub _attach {
    my ($prefix, $name, $arguments, $result) = @_;
    return $ffi->function("${prefix}_$name" => $arguments => $result);
}

# Makes accessor $name for a text property of $class.
sub _text_property {
    my ($class, $prefix, $name) = @_;
    my $set = _attach($prefix, "Set$name", ['opaque', 'string', 'size_t'] => 'void');
    my $get = _attach($prefix, "Get$name", ['opaque', 'size_t*'] => 'opaque');
    no strict 'refs';
    *{"${class}::$name"} = sub {
        my $self = shift;
        if (@_) {
            my $bytes = _bytes(shift);
            $set->call($self->{handle}, $bytes, length $bytes);
            return;
        }
        my $length = 0;
        my $pointer = $get->call($self->{handle}, \$length);
        return _text($pointer, $length);
    };
}

sub _method {
    my ($class, $prefix, $name) = @_;
    my $function = _attach($prefix, $name, ['opaque'] => 'int');
    no strict 'refs';
    *{"${class}::$name"} = sub { my $self = shift; return !!$function->call($self->{handle}) };
}

sub _lifetime {
    my ($class, $prefix) = @_;
    my $new = _attach($prefix, 'New', [] => 'opaque');
    my $free = _attach($prefix, 'Free', ['opaque'] => 'void');
    no strict 'refs';
    *{"${class}::new"} = sub {
        my ($self_class) = @_;
        my $handle = $new->call() or die "$self_class: out of memory\n";
        return bless { handle => $handle }, $self_class;
    };
    *{"${class}::_adopt"} = sub { my ($self_class, $handle) = @_; bless { handle => $handle }, $self_class };
    *{"${class}::DESTROY"} = sub {
        my $self = shift;
        $free->call($self->{handle}) if $self->{handle};
        $self->{handle} = undef;
    };
}

package Kestora::OutgoingMessage;

Kestora::_lifetime(__PACKAGE__, 'tolvoOutgoingMessage');
Kestora::_text_property(__PACKAGE__, 'tolvoOutgoingMessage', $_)
    for qw(DestinationMobile MessageText tolvoSMSport);
Kestora::_method(__PACKAGE__, 'tolvoOutgoingMessage', 'Send');

package Kestora::IncomingMessage;

Kestora::_lifetime(__PACKAGE__, 'tolvoIncomingMessage');
Kestora::_text_property(__PACKAGE__, 'tolvoIncomingMessage', 'tolvoSMSport');
Kestora::_method(__PACKAGE__, 'tolvoIncomingMessage', $_) for qw(Read Delete);

{
    my $set = Kestora::_attach('tolvoIncomingMessage', 'SetAutoDelete', ['opaque', 'int'] => 'void');
    my $get = Kestora::_attach('tolvoIncomingMessage', 'GetAutoDelete', ['opaque'] => 'int');
    no strict 'refs';
    *{'AutoDelete'} = sub {
        my $self = shift;
        if (@_) { $set->call($self->{handle}, shift() ? 1 : 0); return }
        return !!$get->call($self->{handle});
    };
}

# Read-only text fields of the record last read.
for my $name (qw(MobileNumber MessageText MessageTime OriginalText SmscTime)) {
    my $get = Kestora::_attach('tolvoIncomingMessage', "Get$name", ['opaque', 'size_t*'] => 'opaque');
    no strict 'refs';
    *{$name} = sub {
        my $self = shift;
        die "Kestora::IncomingMessage: $name is read-only\n" if @_;
        my $length = 0;
        my $pointer = $get->call($self->{handle}, \$length);
        return Kestora::_text($pointer, $length);
    };
}

package Kestora::tolvoMessage;

Kestora::_lifetime(__PACKAGE__, 'tolvoMessage');

# Incoming and Outgoing: without an argument the container's object (made when first asked
# for); with one, the container shares that object from now on.
for my $part (['Incoming', 'Kestora::IncomingMessage'], ['Outgoing', 'Kestora::OutgoingMessage']) {
    my ($name, $class) = @$part;
    my $get = Kestora::_attach('tolvoMessage', "Get$name", ['opaque'] => 'opaque');
    my $set = Kestora::_attach('tolvoMessage', "Set$name", ['opaque', 'opaque'] => 'void');
    no strict 'refs';
    *{$name} = sub {
        my $self = shift;
        if (@_) {
            my $object = shift;
            die "Kestora::tolvoMessage: $name takes a $class\n"
                unless ref $object && $object->isa($class);
            $set->call($self->{handle}, $object->{handle});
            return;
        }
        my $handle = $get->call($self->{handle}) or die "Kestora::tolvoMessage: out of memory\n";
        return $class->_adopt($handle);
    };
}

1;

__END__

=head1 NAME

Kestora - queue text messages for the tolvoSMS gateway, and read the messages it received

=head1 SYNOPSIS

  use Kestora;    # a build's folder: use lib '<build>/bin/perl';

  my $out = Kestora::OutgoingMessage->new;
  $out->tolvoSMSport('COM3');
  $out->DestinationMobile('+491701234567');
  $out->MessageText('Hello');
  $out->Send or die "not queued\n";

  my $in = Kestora::IncomingMessage->new;
  $in->tolvoSMSport('COM3');
  while ($in->Read) {
      print $in->MobileNumber, ': ', $in->MessageText, ' at ', $in->MessageTime, "\n";
      $in->Delete;
  }

=head1 DESCRIPTION

Kestora is the message API of tolvoSMS for Perl scripts, a thin layer over
F<libtolvoMessage.so>. It never talks to a modem or an engine: it writes message records into
the queue of a port (F<Msgs/Port>I<key>F</OUT> below the data folder), which the port's engine
sends, and reads and deletes the records of the messages the port received
(F<Msgs/Port>I<key>F</IN>).

Properties are accessor methods: with an argument they set, without one they get. Methods
return true or false; a failure is never an exception. Texts go in and come out as Perl
character strings (UTF-8 in the files); byte strings are passed as they are, and bytes that are
not UTF-8 are read as Windows-1252.

The library is looked for beside the module's folder (F<perl/../libtolvoMessage.so>, the
layout of a build's folder), then on the loader's search path (F<libtolvoMessage.so.0>, as
installed).

=head1 CLASSES

=head2 Kestora::OutgoingMessage

Queues one message.

=over 4

=item Kestora::OutgoingMessage->new

A new object with every property empty.

=item $out->DestinationMobile([NUMBER])

The number to send to: digits, or "+" and digits (blanks around it are trimmed).

=item $out->MessageText([TEXT])

The text to send. A text of more than 160 characters is queued as parts of 145 characters,
each ending in C<MSG>I<i>C</>I<n>, all under the same random number and consecutive time
digits so that they are sent in order.

=item $out->tolvoSMSport([KEY])

The port that sends it: C<COM3>. C<COM0> hands the message to the routing engine, which picks
the port by the number's prefix.

=item $out->Send

Writes the record (or the parts) into the port's queue, creating the queue folders when they
are missing, and returns true when every record was written. It returns false without writing
anything when the destination is empty or not a number, or when the port key is shorter than
four characters or has something other than digits from its fourth character on. The
properties keep their values, so Send may be called again.

=back

=head2 Kestora::IncomingMessage

Reads the messages a port received, one at a time.

=over 4

=item Kestora::IncomingMessage->new

A new object, holding no message, with AutoDelete off.

=item $in->tolvoSMSport([KEY])

The port whose received messages are read: C<COM> and its number. Setting it lets go of the
message held.

=item $in->AutoDelete([BOOLEAN])

When true, Read deletes each record as soon as it has read it. Setting it lets go of the
message held.

=item $in->Read

Takes the next received record of the port, in name order, and returns true; returns false
when none waits or the port key is not C<COM> and a number. A record that cannot be read is
moved to the port's F<gLogs/Port>I<key>F</Err> folder, said on standard error and in syslog,
and skipped.

=item $in->MobileNumber, $in->MessageText, $in->MessageTime

The sender, the text (upper-cased by the engine) and the time (C<yyyy-MM-dd HH:mm:ss>) of the
message last read; empty while none is held. They are read-only.

=item $in->OriginalText, $in->SmscTime

The text as it came, before the engine upper-cased it, and the service centre's time stamp
(C<2026-03-01T14:05:09+01:00>, ISO 8601 with its zone) of the message last read; empty for a
record that has none (one stored before engines kept them) and while none is held. Read-only.

=item $in->Delete

Deletes the record last read and returns true; false when none is held or it is gone already
(with AutoDelete on, Read has deleted it).

=back

=head2 Kestora::tolvoMessage

A container that hands out one object of each class.

=over 4

=item Kestora::tolvoMessage->new

A new container.

=item $messages->Incoming([OBJECT])

The container's C<Kestora::IncomingMessage>, made when first asked for; given one, the
container shares that object from then on.

=item $messages->Outgoing([OBJECT])

The same for C<Kestora::OutgoingMessage>.

=back

=head1 ENVIRONMENT

=over 4

=item TOLVOSMS_HOME

The installation folder. Without it, the module takes the first line of
F</etc/tolvoSMS/app-path> (the console's full path, written at installation) and cuts it before
the console's name. Scripts that the engine starts inherit it.

=item TOLVOSMS_ALERTS

C<stderr>: messages about unreadable records go to standard error and syslog only.

=back

=head1 FILES

F<SetPath.xml> in the installation folder names the data folder; F<Msgs/Port>I<key>F</OUT>
and F<Msgs/Port>I<key>F</IN> below it are the queue and the received messages. Their formats
are in L<tolvosms-files(5)>.

=head1 SEE ALSO

L<Brunvik>, L<QuiboSMS(1)>, L<tolvoGSM(8)>, L<tolvosms-files(5)>, and the user's guide,
F<docs/guide.md>.

=cut
