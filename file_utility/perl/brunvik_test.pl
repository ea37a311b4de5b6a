#!/usr/bin/perl
# Exercises Brunvik::MyDorvak from Perl. Argument: the build's installation folder (bin/).
use strict;
use warnings;
use utf8;
use File::Temp qw(tempdir);
use Test::More;

my $bin = shift @ARGV or die "usage: brunvik_test.pl <bin folder>\n";
unshift @INC, "$bin/perl";
require Brunvik;

my $dir = tempdir(CLEANUP => 1);
my $files = Brunvik::MyDorvak->new;
my $file = "$dir/t.txt";

ok($files->CreateFile($file), 'CreateFile');
is($files->ReadFileAll($file), "\x{FF}\x{FE}", 'the byte-order mark comes back as two characters');
ok($files->WriteFile($file, 'x'), 'WriteFile');
ok($files->AppendFile($file, 'a'), 'AppendFile a');
ok($files->AppendFile($file, 'bä'), 'AppendFile of a non-ASCII line');
is($files->ReadFileAll($file), "x\r\na\r\nbä\r\n", 'three lines x, a and the non-ASCII one');
is($files->ReadFileFirstLine($file), 'x', 'first line');
ok($files->IsFileExist($file), 'IsFileExist on a file');
ok(!$files->IsFileExist($dir), 'IsFileExist on a folder');
is($files->SearchFile("$dir/T.TXT"), $file, 'SearchFile ignores case');

ok(!$files->WriteFile("$dir/missing.txt", 'x'), 'WriteFile on a missing file fails');
is($files->LastError, 'Error : 2::No such file or directory', 'with the message');
ok(!$files->DeleteFile("$file\x{0}.bak"), 'a path with a NUL is refused');
ok(-e $file, 'and the file is untouched');

ok($files->CreateFolder($dir, 'box'), 'CreateFolder');
ok($files->CopyFile($file, "$dir/box/"), 'CopyFile into a folder');
ok($files->MoveFile("$dir/box/t.txt", "$dir/moved.txt"), 'MoveFile');
ok(!$files->MoveFile($file, "$dir/moved.txt"), 'MoveFile onto a file fails');
ok($files->RenameFile($file, "$dir/moved.txt"), 'RenameFile replaces');
ok($files->RenameFolder($dir, 'box', 'crate'), 'RenameFolder');
ok($files->DeleteFolder($dir, 'crate'), 'DeleteFolder');
ok(!-d "$dir/crate", 'the folder is gone');
ok($files->DeleteFile("$dir/moved.txt"), 'DeleteFile');
is($files->ReadFileAll("$dir/moved.txt"), '', 'ReadFileAll of a missing file is empty');

done_testing();
