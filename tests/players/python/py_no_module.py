import no_such_module_of_zuviran


def get_action(view, has_food, memory):
    return 9
