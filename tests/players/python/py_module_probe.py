"""Shows what the zuviran module hands a call, as a digest in the ant's memory: the
module's names and values, the view's cells and how a wrong index fails, has_food and the
memory. A call made again outside the game, with the module in pure Python, leaves the
same memory only when both modules showed the same. The ant's n-th call (memory[0])
answers the n-th of ANSWERS, so that every kind of answer is read again as the game read
it; what it saw is printed."""
import zuviran

KEYS = [(-1, 1), (2, 0), (0, -2), (2 ** 70, 0), (True, 0), (0, 1.0), (None, 0), (0,),
        (0, 0, 0), 0, "a", [0, 0]]
FLAGS = ("own_ant", "enemy_ant", "own_hill", "enemy_hill", "food", "outside")


def failure(attempt, with_message=True):
    try:
        attempt()
    except Exception as error:
        return type(error).__name__, str(error) if with_message else ""
    return "ok"


def observe(view, has_food, memory):
    names = sorted(name for name in dir(zuviran) if not name.startswith("_"))
    seen = [[(name, getattr(zuviran, name) if isinstance(getattr(zuviran, name), int)
              else type(getattr(zuviran, name)).__name__) for name in names]]
    seen.append([zuviran.View.__name__, zuviran.Cell.__name__, type(view) is zuviran.View,
                 zuviran.View.__module__, zuviran.Cell.__module__])
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            cell = view[dx, dy]
            seen.append([type(cell) is zuviran.Cell, repr(cell), cell.smell, cell.intensity,
                         type(cell.smell).__name__, type(cell.intensity).__name__,
                         [type(getattr(cell, name)).__name__ for name in FLAGS]])
    seen.append([failure(lambda: view[key]) for key in KEYS])
    seen.append([view[0, 0] is view[0, 0], view[0, 0] == view[0, 0],
                 failure(lambda: setattr(view[0, 0], "food", True), False),
                 failure(lambda: iter(view), False), failure(lambda: len(view), False),
                 failure(lambda: 0 in view, False)])
    seen.append([type(has_food).__name__, has_food])
    seen.append([type(memory).__name__, len(memory), memory.format, memory.itemsize,
                 memory.readonly, memory.nbytes, memory.shape, memory.c_contiguous,
                 memory.tobytes().hex(), failure(lambda: memory[32]),
                 failure(lambda: memory.__setitem__(0, 256))])
    # The order of a set of strings, which the interpreter's hash seed decides.
    seen.append(list({"forager", "walker", "raider", "зонд", "view", "memory"}))
    return repr(seen)


# The first answer is made of the digest; from the fourth on each one fails the call, which
# stuns the ant for nine turns.
ANSWERS = [None, 7, (9, -2 ** 31), None, True, 256, (1, 2 ** 31), (2, None), "8",
           KeyError("нет такого")]


def get_action(view, has_food, memory):
    seen = observe(view, has_food, memory)
    print(seen)
    call = memory[0]
    memory[0] = min(call + 1, 255)
    digest = b"".join(hash((part, seen)).to_bytes(8, "little", signed=True) for part in range(4))
    memory[1:32] = digest[:31]
    answer = ANSWERS[call] if 0 < call < len(ANSWERS) else (zuviran.PUT, hash(seen) >> 33)
    if isinstance(answer, Exception):
        raise answer
    return answer
