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
[ -x "$build/tests/ostrel_tour" ] || { echo "build ostrel_tour first: cmake --build $build --target ostrel_tour" >&2; exit 1; }

install=$(mktemp -d)
trap 'rm -rf "$install"' EXIT
mkdir -p "$install/Scripts"
cat > "$install/Scripts/hello.pl" <<'PERL'
#!/usr/bin/perl
# Run by the keyword rule HELLO: port, sender, then the message words.
use strict;
use warnings;

my ($port, $sender, @words) = @ARGV;
open(my $log, '>>', '/tmp/hello.log') or die "cannot open the log: $!";
printf $log "%s on %s: %s\n", $sender, $port, join(' ', @words);
close $log   # the missing semicolon is for the check to find
exit 0;
PERL
printf 'WScript.Echo "hello"\r\n' > "$install/Scripts/hello.vbs"
printf 'console.log("info");\n' > "$install/Scripts/info.js"

export TOLVOSMS_HOME=$install TOLVOSMS_ALERTS=stderr
xvfb-run -a -s "-screen 0 1280x900x24" "$build/tests/ostrel_tour" "$install" "$out"
echo "Pictures in $out"
