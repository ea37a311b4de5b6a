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

# The library lies one folder up, in the installation folder; else the loader's search path.
my $ffi = FFI::Platypus->new(api => 2);
my $beside = File::Spec->catfile(dirname(File::Spec->rel2abs(__FILE__)), File::Spec->updir,
                                 'libDorvak.so');
$ffi->lib(-e $beside ? $beside : 'libDorvak.so');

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
