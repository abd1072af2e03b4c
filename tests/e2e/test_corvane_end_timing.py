"""lx_corvane's last key and a SIGTERM close together, at many spacings:
every run has one of the two whole outcomes, the signal's (143, the drop
file as the BBS wrote it) or the normal close's (0, the drop file written
back with the time used)."""

import signal
import time

import pytest

import lxharness

ONLINE_DROP = """
[drop_record C:\\BBS\\NODE1\\CVDOOR.1 like=C:\\BBS\\NODE1\\VLRDOOR.1]
local_mode = 0
connect_speed = 38400
seconds_left = 3600
"""
DROP = "C:\\BBS\\NODE1\\CVDOOR.1"
# The clock runs 30 times as fast, so that the visit uses seconds to write back.
FAST_CLOCK = f"{lxharness.DEFAULT_TODAY}T{lxharness.DEFAULT_NOW}x30"
# Seconds between the caller's last key and the signal.
SPACINGS = (0.0, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2)


@pytest.mark.parametrize("spacing", SPACINGS)
def test_sigterm_beside_the_last_key_has_one_outcome(bbs, start_door, spacing):
    tree = bbs.build(lxharness.SAMPLE_BBS.read_text() + ONLINE_DROP)
    before = tree.read_bytes(DROP)
    door = start_door(tree, "lx_corvane", "1", clock=FAST_CLOCK)
    door.wait_for_text("More[Y/N/Q]")
    door.send("q")
    door.wait_for_text("Press a key")
    time.sleep(0.5)  # fifteen seconds of the visit's clock
    door.send(" ")
    time.sleep(spacing)
    door.proc.send_signal(signal.SIGTERM)
    code = door.wait_exit(20)
    after = tree.read_bytes(DROP)
    if code == 143:
        assert after == before, "ended by the signal, yet the drop file was written"
    else:
        assert code == 0
        drop = tree.dump("drop_record", DROP)
        assert drop["seconds_left"] < 3600 and drop["carrier_lost"] == 0
