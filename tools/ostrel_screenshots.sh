#!/usr/bin/env bash
# Pictures of the script editor Ostrel as a person sees it on a desktop: an installation with a
# few scripts is made, and the editor's tour runs under Xvfb.
#   tools/ostrel_screenshots.sh [BUILD_FOLDER] [OUTPUT_FOLDER]   (defaults: build, screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
out=${2:-screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
[ -x "$build/bin/ostrel_tour" ] || { echo "build ostrel_tour first: cmake --build $build --target ostrel_tour" >&2; exit 1; }

install=$(mktemp -d)
trap 'rm -rf "$install"' EXIT
mkdir -p "$install/Scripts"
cat > "$install/Scripts/hello.pl" <<'PERL'
#!/usr/bin/perl
# Answers "HELLO" with a greeting through the message API.
use strict;
use warnings;
use Kestora;

my ($port, $sender, @words) = @ARGV;
my $msg = Kestora->new;
$msg->{Dest} = $sender;
$msg->{MsgTxt} = "Hello, you wrote: @words";
print "queued\n" if $msg->Send($port) # a missing semicolon for the check to find
exit 0;
PERL
printf 'WScript.Echo "hello"\r\n' > "$install/Scripts/hello.vbs"
printf 'console.log("info");\n' > "$install/Scripts/info.js"

export TOLVOSMS_HOME=$install TOLVOSMS_ALERTS=stderr
xvfb-run -a -s "-screen 0 1280x900x24" "$build/bin/ostrel_tour" "$install" "$out"
echo "Pictures in $out"
