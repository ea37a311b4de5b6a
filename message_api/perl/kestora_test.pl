#!/usr/bin/perl
# Queues a message, reads it back from an IN folder and deletes it through Kestora, against a
# temporary installation. Argument: the build's installation folder (bin/).
use strict;
use warnings;
use utf8;
use File::Copy qw(copy);
use File::Path qw(make_path);
use File::Temp qw(tempdir);
use Test::More;

my $bin = shift @ARGV or die "usage: kestora_test.pl <bin folder>\n";
my $install = tempdir(CLEANUP => 1);
my $data = "$install/data/";
make_path($data);
open my $setpath, '>', "$install/SetPath.xml" or die $!;
print $setpath "<SetPath><IOPath>$data</IOPath></SetPath>";
close $setpath;
$ENV{TOLVOSMS_HOME} = $install;

unshift @INC, "$bin/perl";
require Kestora;

my $text = "Grüße & <tags> \"quoted\"";
my $out = Kestora::OutgoingMessage->new;
$out->tolvoSMSport('COM3');
$out->DestinationMobile('+491701234567');
$out->MessageText($text);
is($out->MessageText, $text, 'a property gives back what was set');
ok($out->Send, 'Send queues the message');

$out->DestinationMobile("+49\x{0}1");
ok(!$out->Send, 'a NUL in the destination is refused, not cut off');
$out->DestinationMobile('+49 170');
ok(!$out->Send, 'a blank in the destination is refused');
$out->tolvoSMSport('COM3/../../x');
$out->DestinationMobile('+491701234567');
ok(!$out->Send, 'a port key with a path is refused');

opendir my $dir, "${data}Msgs/PortCOM3/OUT" or die $!;
my @queued = grep { /\.xml$/i } readdir $dir;
closedir $dir;
is(scalar @queued, 1, 'one record in OUT');

# As an engine would store it after receiving it.
make_path("${data}Msgs/PortCOM3/IN");
copy("${data}Msgs/PortCOM3/OUT/$queued[0]", "${data}Msgs/PortCOM3/IN/abc.xml") or die $!;

my $in = Kestora::IncomingMessage->new;
$in->tolvoSMSport('com3');
ok(!$in->AutoDelete, 'AutoDelete is off at creation');
ok($in->Read, 'Read takes the record');
is($in->MobileNumber, '+491701234567', 'MobileNumber');
is($in->MessageText, $text, 'MessageText comes back unchanged');
is($in->MessageTime, '', 'the API writes no MsgTime');
is($in->OriginalText, '', 'a record without OrigTxt gives an empty OriginalText');
is($in->SmscTime, '', 'and an empty SmscTime');
ok($in->Delete, 'Delete removes the record');
ok(!-e "${data}Msgs/PortCOM3/IN/abc.xml", 'the file is gone');
ok(!$in->Delete, 'a second Delete is false');
ok(!$in->Read, 'Read of an empty IN folder is false');
{
    # A record of an engine that keeps the text as it came.
    open my $fh, '>:encoding(UTF-8)', "${data}Msgs/PortCOM3/IN/new.xml" or die $!;
    print $fh '<Msg><Dest>+4917</Dest><MsgTxt>GRÜSSE</MsgTxt><MsgTime>2026-12-13 09:05:03</MsgTime>'
        . '<OrigTxt>Grüsse &amp;amp; "du"</OrigTxt><SmscTime>2026-12-13T09:05:01+01:00</SmscTime></Msg>';
    close $fh;
    ok($in->Read, 'Read takes a record with the text as it came');
    is($in->OriginalText, "Gr\x{fc}sse & \"du\"", 'OriginalText is the text as it came');
    is($in->SmscTime, '2026-12-13T09:05:01+01:00', 'SmscTime');
    eval { $in->OriginalText('x') };
    like($@, qr/read-only/, 'OriginalText cannot be set');
    ok($in->Delete, 'Delete removes it');
}
eval { $in->MobileNumber('x') };
like($@, qr/read-only/, 'MobileNumber cannot be set');

copy("${data}Msgs/PortCOM3/OUT/$queued[0]", "${data}Msgs/PortCOM3/IN/def.xml") or die $!;
my $container = Kestora::tolvoMessage->new;
$container->Incoming->tolvoSMSport('COM3');
is($container->Incoming->tolvoSMSport, 'COM3', 'the container keeps one IncomingMessage');
$container->Incoming->AutoDelete(1);
ok($container->Incoming->Read, 'Read through the container');
ok(!-e "${data}Msgs/PortCOM3/IN/def.xml", 'AutoDelete removed the record at Read');
my $mine = Kestora::OutgoingMessage->new;
$container->Outgoing($mine);
$container->Outgoing->MessageText('shared');
is($mine->MessageText, 'shared', 'an assigned object is shared');
eval { $container->Outgoing($in) };
like($@, qr/takes a Kestora::OutgoingMessage/, 'a wrong object is refused');

done_testing();
