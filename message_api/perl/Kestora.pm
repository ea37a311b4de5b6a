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

# The library lies one folder up, in the installation folder; else the loader's search path.
my $ffi = FFI::Platypus->new(api => 2);
my $beside = File::Spec->catfile(dirname(File::Spec->rel2abs(__FILE__)), File::Spec->updir,
                                 'libtolvoMessage.so');
$ffi->lib(-e $beside ? $beside : 'libtolvoMessage.so');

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
for my $name (qw(MobileNumber MessageText MessageTime)) {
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
