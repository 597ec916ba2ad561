"""The exceptions and warnings of hystrem."""


class HystremError(Exception):
    """An error the program would end with: a damaged measurement file, a file that cannot
    be read or written. ``str(error)`` is the program's message ("FILE: line L: MESSAGE");
    ``file``, ``line`` (0: the file as a whole) and ``message`` are its parts."""

    def __init__(self, text, file="", line=0, message=None):
        super().__init__(text)
        self.file = file
        self.line = line
        self.message = text if message is None else message


class HystremWarning(UserWarning):
    """What the program says on standard error and goes on: a Ctrl-Z that hides samples, an
    import's notes."""
