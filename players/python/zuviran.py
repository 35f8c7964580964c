"""What a Zuviran player gets: the action codes, the note colours and the types of an
ant's view.

This is the module in pure Python, for running a player outside the game (a repro of one
call, a player's own tests) under the system's python3 and its debugger. In a game the
Python host serves its own built-in module of the same name, which always wins over any
file on the path; the two offer the same names, values and behaviour, and the suite
checks that a player sees no difference.
"""

MOVE_UP = 0
MOVE_LEFT = 1
MOVE_DOWN = 2
MOVE_RIGHT = 3
BITE_UP = 4
BITE_LEFT = 5
BITE_DOWN = 6
BITE_RIGHT = 7
GET = 8
PUT = 9
NOTE_COLONY = 0
NOTE_RED = 1
NOTE_GREEN = 2
NOTE_BLUE = 3
NOTE_YELLOW = 4
NOTE_BLACK = 5
NOTE_WHITE = 6
NOTE_TEXT_MAX = 60

# The fields of a cell in the order of the header's record (and of _view's tuples).
_FIELDS = ("smell", "intensity", "own_ant", "enemy_ant", "own_hill", "enemy_hill", "food",
           "outside")
_FLAGS = _FIELDS[2:]


def _field(name, doc):
    slot = "_" + name
    return property(lambda cell: getattr(cell, slot), doc=doc)


class Cell:
    """One cell of an ant's 3 by 3 view."""

    __slots__ = tuple("_" + name for name in _FIELDS)

    own_ant = _field("own_ant", "an ant of the viewer's hill other than itself")
    enemy_ant = _field("enemy_ant", "an ant of another hill")
    own_hill = _field("own_hill", "the viewer's own hill")
    enemy_hill = _field("enemy_hill", "another player's hill")
    food = _field("food", "the cell holds food")
    outside = _field("outside", "the cell lies outside the map")
    smell = _field("smell", "the value of the cell's smell mark")
    intensity = _field("intensity", "the mark's strength this turn, 0 to 100")

    def __repr__(self):
        return ("Cell(own_ant=%s, enemy_ant=%s, own_hill=%s, enemy_hill=%s, food=%s, "
                "outside=%s, smell=%d, intensity=%d)" % (
                    self.own_ant, self.enemy_ant, self.own_hill, self.enemy_hill, self.food,
                    self.outside, self.smell, self.intensity))


def _coordinate(value):
    # The host's rules: an int (a bool is none) from -1 to 1.
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError("view[dx, dy]: dx и dy — целые числа от -1 до 1")
    if value < -1 or value > 1:
        raise IndexError("view[dx, dy]: dx и dy — от -1 до 1")
    return value


class View:
    """An ant's 3 by 3 view: view[dx, dy], dx and dy in -1..1."""

    __slots__ = ("_cells",)
    # Only view[dx, dy]: no iteration, as the host's view has none.
    __iter__ = None

    def __getitem__(self, key):
        if not isinstance(key, tuple) or len(key) != 2:
            raise TypeError("view[dx, dy]: нужны два числа, dx и dy")
        dx = _coordinate(key[0])
        dy = _coordinate(key[1])
        # A fresh cell for every lookup, as the host gives one.
        source = self._cells[(dx + 1) * 3 + (dy + 1)]
        cell = object.__new__(Cell)
        for slot in Cell.__slots__:
            object.__setattr__(cell, slot, getattr(source, slot))
        return cell


def _view(cells):
    """A View of nine cells in the header's order (index (dx + 1) * 3 + (dy + 1)), each a
    tuple of smell, intensity, own_ant, enemy_ant, own_hill, enemy_hill, food, outside.
    Not for players: what runs a call outside the game builds the view with it."""
    if len(cells) != 9:
        raise ValueError("a view has nine cells")
    made = []
    for values in cells:
        cell = object.__new__(Cell)
        for name, value in zip(_FIELDS, values):
            object.__setattr__(cell, "_" + name, bool(value) if name in _FLAGS else int(value))
        made.append(cell)
    view = object.__new__(View)
    object.__setattr__(view, "_cells", tuple(made))
    return view
