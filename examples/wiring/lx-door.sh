#!/bin/sh
# Run by inetd or xinetd for each telnet caller: the connection is stdin and
# stdout. Adjust the paths and the node range to your BBS.
export LX_DRIVE_C=/srv/bbs/C
export VELORA='C:\BBS'
export SYSTEM='C:\BBS'
export LX_COM1=telnet-stdio
export LX_SCREEN=none
export LX_KEYBOARD=none
cd /srv/bbs/C/DOOR || exit 1
exec /usr/local/bin/lx_node 1-4 /run/lx-nodes /usr/local/bin/lx_velora '{node}'
