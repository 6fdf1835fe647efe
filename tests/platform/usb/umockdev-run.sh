#!/bin/sh
# Runs a test program under umockdev-wrapper. umockdev's preload library then comes before the
# AddressSanitizer runtime, which that runtime refuses by default; the order does no harm here.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export ASAN_OPTIONS
exec umockdev-wrapper "$@"
