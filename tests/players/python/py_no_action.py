def get_name():
    return "Без хода"
