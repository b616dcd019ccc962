#!/usr/bin/perl
# Independent reader of a .CDX tag for the engine's tests: prints the named
# fields of the rows in the order of the tag, one row a line, tab-separated.
#   cdx_peer.pl TABLE.DBF TABLE.CDX TAG [num|char|date] FIELD...
use strict;
use warnings;
use XBase;

my ($dbf, $cdx, $tag, $type, @fields) = @ARGV;
my $table = XBase->new($dbf) or die XBase->errstr;
my $cursor = $table->prepare_select_with_index([$cdx, $tag, $type], @fields)
  or die $table->errstr;
while (my @row = $cursor->fetch) {
  print join("\t", map { defined $_ ? $_ : '' } @row), "\n";
}
