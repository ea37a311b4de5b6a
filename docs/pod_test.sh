#!/bin/sh
# The Perl modules' documentation: podchecker finds nothing to say, and perldoc shows it by the
# module's name, as a user types it.
#   pod_test.sh BIN_FOLDER MODULE...
set -u
bin=$1
shift
status=0
for module in "$@"; do
  file=$bin/perl/$module.pm
  said=$(podchecker -warnings -warnings "$file" 2>&1)
  if [ "$said" != "$file pod syntax OK." ]; then
    echo "$said"
    status=1
  fi
  if ! PERL5LIB=$bin/perl perldoc -T -t "$module" 2>&1 | grep -q "^NAME"; then
    echo "perldoc $module shows no NAME"
    status=1
  fi
done
exit $status
