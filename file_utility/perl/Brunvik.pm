# Brunvik: the file utility for Perl scripts, a thin layer over libDorvak.so.
#
#   use FindBin; use lib "$FindBin::Bin/../perl";  # from the installation's Scripts folder
#   use Brunvik;
#   my $files = Brunvik::MyDorvak->new;
#   $files->AppendFile('/var/tmp/log.txt', 'done') or warn $files->LastError;
#
# Every method returns true or false, or a text (ReadFileAll, ReadFileFirstLine, SearchFile);
# a failure also sends its message to the alert channel.
package Brunvik;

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
                                 'libDorvak.so');
$ffi->lib(-e $beside ? $beside : 'libDorvak.so.0');

# Character strings go over as UTF-8; byte strings as they are.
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

package Brunvik::MyDorvak;

my $new = $ffi->function('MyDorvak_New' => [] => 'opaque');
my $free = $ffi->function('MyDorvak_Free' => ['opaque'] => 'void');

sub new {
    my ($class) = @_;
    my $handle = $new->call() or die "$class: out of memory\n";
    return bless { handle => $handle }, $class;
}

sub DESTROY {
    my $self = shift;
    $free->call($self->{handle}) if $self->{handle};
    $self->{handle} = undef;
}

# Each argument goes over as bytes and their length.
sub _arguments {
    my @bytes = map { Brunvik::_bytes($_) } @_;
    return map { ($_, length $_) } @bytes;
}

# Name and number of text arguments of the operations that answer true or false.
my %flags = (
    MoveFile => 2, RenameFile => 2, RenameFolder => 3, DeleteFolder => 2, CreateFolder => 2,
    IsFileExist => 1, CreateFile => 1, DeleteFile => 1, WriteFile => 2, AppendFile => 2,
    CopyFile => 2,
);
for my $name (keys %flags) {
    my $count = $flags{$name};
    my $function = $ffi->function("MyDorvak_$name" => ['opaque', ('string', 'size_t') x $count] => 'int');
    no strict 'refs';
    *{$name} = sub {
        my $self = shift;
        my @arguments = map { $_[$_] } 0 .. $count - 1;
        return !!$function->call($self->{handle}, _arguments(@arguments));
    };
}

for my $name (qw(ReadFileAll ReadFileFirstLine SearchFile)) {
    my $function = $ffi->function("MyDorvak_$name" => ['opaque', 'string', 'size_t', 'size_t*'] => 'opaque');
    no strict 'refs';
    *{$name} = sub {
        my ($self, $argument) = @_;
        my $length = 0;
        my $pointer = $function->call($self->{handle}, _arguments($argument), \$length);
        return Brunvik::_text($pointer, $length);
    };
}

my $last_error = $ffi->function('MyDorvak_LastError' => ['opaque', 'size_t*'] => 'opaque');

# The message of the last failed operation; empty after one that succeeded.
sub LastError {
    my $self = shift;
    my $length = 0;
    my $pointer = $last_error->call($self->{handle}, \$length);
    return Brunvik::_text($pointer, $length);
}

1;

__END__

=head1 NAME

Brunvik - file and folder operations for the scripts of the tolvoSMS gateway

=head1 SYNOPSIS

  # a build's folder: use lib '<build>/bin/perl';
  use Brunvik;

  my $files = Brunvik::MyDorvak->new;
  $files->CreateFolder('/srv/sms', 'archive') or warn $files->LastError;
  $files->MoveFile('/srv/sms/in.txt', '/srv/sms/archive/') or warn $files->LastError;
  my $first = $files->ReadFileFirstLine('/srv/sms/archive/in.txt');

=head1 DESCRIPTION

Brunvik gives the scripts that keyword rules and schedules run fourteen simple file operations,
through F<libDorvak.so>. Every path is a full path. Every operation stands alone and answers
true or false (or a text); a failure is never an exception. A failure also puts its message,
C<Error : >I<errno>C<::>I<description>, on the alert channel (standard error and syslog) and
into LastError.

Texts go in and come out as Perl character strings; bytes that are not UTF-8 are read as
Windows-1252. The library is looked for beside the module's folder
(F<perl/../libDorvak.so>, a build's folder), then on the loader's search path
(F<libDorvak.so.0>, as installed).

=head1 METHODS

=over 4

=item Brunvik::MyDorvak->new

A new object.

=item $files->MoveFile(SOURCE, DESTINATION)

Moves the file SOURCE to DESTINATION, a full path or a folder ending in "/". Fails when the
destination exists.

=item $files->RenameFile(OLD, NEW)

Renames the file OLD to NEW, replacing a file of that name.

=item $files->RenameFolder(PATH, OLDNAME, NEWNAME)

Renames the folder PATH/OLDNAME to PATH/NEWNAME. Fails when NEWNAME exists.

=item $files->DeleteFolder(PATH, NAME)

Deletes the folder PATH/NAME with everything in it.

=item $files->CreateFolder(PATH, NAME)

Creates the folder PATH/NAME (one level). Fails when it exists.

=item $files->IsFileExist(PATH)

True for an existing file (a folder does not count). Never says anything.

=item $files->SearchFile(NAME)

The full path of the file NAME (a name, or a path whose last part is the name), found in its
folder without regard to case; the empty text when there is none.

=item $files->CreateFile(PATH)

Creates PATH as an empty UTF-16 text file: the byte-order mark FF FE alone.

=item $files->DeleteFile(PATH)

Deletes the file PATH.

=item $files->ReadFileAll(PATH)

The whole file as text; the empty text on failure. An empty file is a failure.

=item $files->ReadFileFirstLine(PATH)

The first line of the file, without its line end.

=item $files->WriteFile(PATH, TEXT)

Empties the existing file PATH and writes TEXT and CR LF into it.

=item $files->AppendFile(PATH, TEXT)

Writes TEXT and CR LF at the end of the existing file PATH.

=item $files->CopyFile(SOURCE, DESTINATION)

Copies SOURCE to DESTINATION, a full path or a folder ending in "/", replacing it.

=item $files->LastError

The message of the last failed operation; empty after one that succeeded.

=back

=head1 ENVIRONMENT

=over 4

=item TOLVOSMS_ALERTS

C<stderr>: failures go to standard error and syslog only, never to a desktop dialog.

=back

=head1 SEE ALSO

L<Kestora>, L<tolvosms-files(5)>, and the user's guide, F<docs/guide.md>.

=cut
