"""What every file error from save(), load() and export() must carry: the
OSError subclass its errno calls for, the errno, the path as given, and the
system's text as the library words it."""


def assert_os_error(error, kind, errno, path, text):
    assert type(error) is kind
    assert (error.errno, error.filename, error.strerror) == (errno, str(path), text)
    assert text in str(error)
