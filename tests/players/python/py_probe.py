# Answers what the test asks through the first byte of the ant's memory: shows what the
# zuviran module hands a call and what becomes of its returns.
import os
import signal
import struct
import sys

import zuviran

kept = []
# What get_action returns in case 5, chosen by memory[1].
RETURNS = [7, (3, -7), 10, 255, True, 256, -1, (1, 2 ** 31), (1, True), "8", 3.0, None, (1,),
           (1, 2, 3)]
# What get_note returns in case 8, chosen by memory[1].
NOTES = [None, "сюда", ("туда", -1, 1, zuviran.NOTE_RED), (1, 2, 3, 4), ("x", 0, 0, 300),
         b"bytes", ("x", 0, 0)]
FLAGS = ("own_ant", "enemy_ant", "own_hill", "enemy_hill", "food", "outside")


def get_name():
    return "Зонд"


def get_action(view, has_food, memory):
    case = memory[0]
    if case == 1:  # the view and has_food, cell by cell in the header's order
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                cell = view[dx, dy]
                bits = sum(1 << i for i, name in enumerate(FLAGS) if getattr(cell, name) is True)
                memory[1 + (dx + 1) * 3 + (dy + 1)] = bits
        memory[10] = has_food is True
        return zuviran.PUT, view[1, -1].smell * 1000 + view[1, -1].intensity
    if case == 2:  # writes, then fails
        memory[1] = 0xAB
        raise ValueError("after a write")
    if case == 3:  # keeps the memory and a slice of it
        kept[:] = [memory, memory[1:3]]
        return zuviran.PUT
    if case == 4:  # uses what case 3 kept
        worked = 0
        for view_kept in kept:
            try:
                view_kept[0] = 1
                worked += 1
            except ValueError:
                pass
        return zuviran.PUT, worked * 10 + len(kept)
    if case == 5:
        return RETURNS[memory[1]]
    if case == 6:
        struct.pack_into("<i", memory, 4, -123456)
        return zuviran.BITE_RIGHT
    if case == 8:
        return zuviran.MOVE_DOWN
    if case == 9:
        print("before the hang")
        while True:
            pass
    if case == 10:  # the same in every run of the host
        return zuviran.PUT, hash("zuviran") & 0x7FFFFFFF
    if case == 11:  # the interpreter's settings, one bit each
        settings = [sys.flags.no_user_site, sys.flags.ignore_environment,
                    "site" not in sys.modules, sys.flags.utf8_mode, sys.dont_write_bytecode,
                    os.environ.get("OPENBLAS_NUM_THREADS") == "1",
                    signal.getsignal(signal.SIGINT) == signal.SIG_IGN,
                    not any(name.startswith("PYTHON") for name in os.environ)]
        return zuviran.PUT, sum(1 << i for i, on in enumerate(settings) if on)
    return zuviran.PUT


def get_note(view, has_food, memory, action):
    if memory[0] == 8:
        return NOTES[memory[1]]
    return None
