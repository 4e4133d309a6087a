#!/bin/sh
# A sample tool: prints its version.
echo "tool 1.1"
