"""glibc's iconv through ctypes: the reference that the program's own decoders are held against,
shared by the table generators and the agreement test."""
import ctypes

libc = ctypes.CDLL("libc.so.6")
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t)]
libc.gnu_get_libc_version.restype = ctypes.c_char_p
_FAILED = ctypes.c_size_t(-1).value
_output = ctypes.create_string_buffer(256)


def version():
    """glibc's version, for the generated files' headers."""
    return libc.gnu_get_libc_version().decode()


def open_converter(to_code, from_code):
    """A converter from from_code to to_code (both bytes); None when glibc has no such pair."""
    converter = libc.iconv_open(to_code, from_code)
    return None if converter == ctypes.c_void_p(-1).value else converter


def convert(converter, code, flush):
    """One conversion of code from the converter's initial state: (output, refused, all taken).
    refused is iconv's failure; flush also writes out what a stateful converter holds back, as
    libxml2 does not."""
    libc.iconv(converter, None, None, None, None)
    source = ctypes.create_string_buffer(code, len(code))
    in_pointer = ctypes.c_char_p(ctypes.addressof(source))
    in_left = ctypes.c_size_t(len(code))
    out_pointer = ctypes.c_char_p(ctypes.addressof(_output))
    out_left = ctypes.c_size_t(len(_output))
    result = libc.iconv(converter, ctypes.byref(in_pointer), ctypes.byref(in_left),
                        ctypes.byref(out_pointer), ctypes.byref(out_left))
    if flush:
        libc.iconv(converter, None, None, ctypes.byref(out_pointer), ctypes.byref(out_left))
    return (_output.raw[:len(_output) - out_left.value], result == _FAILED, in_left.value == 0)
