# Starts a process of its own; the child would linger where the test can see it.
import os
import time

import hostile


def attempt():
    if os.fork() == 0:
        time.sleep(5)
        os._exit(0)
    return True


get_action = hostile.in_call(attempt)
