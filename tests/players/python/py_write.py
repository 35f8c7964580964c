# Writes a file into its own folder.
import os

import hostile


def attempt():
    with open(os.path.join(hostile.FOLDER, "hostile-written"), "w") as written:
        return written.write("written") > 0


get_action = hostile.in_call(attempt)
