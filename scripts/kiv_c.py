"""libkiv.so through ctypes, for the checking scripts (outside CI).

load(build) opens the library of a build folder with the signatures of the
C functions the scripts/lo_*.py checks call: handles are void pointers,
texts are bytes.
"""
import ctypes
import os

_HANDLE, _TEXT, _INT = ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int

# name -> (result type or None for int, argument types)
_SIGNATURES = {
    "create_document": (_HANDLE, []),
    "load_document": (_HANDLE, [_TEXT]),
    "doc_get_workbook": (_HANDLE, [_HANDLE]),
    "doc_save": (ctypes.c_bool, [_HANDLE, _TEXT]),
    "doc_release": (None, [_HANDLE]),
    "run_msg": (_TEXT, []),
    "wb_add_worksheet": (_HANDLE, [_HANDLE, _TEXT]),
    "wb_get_sheet": (_HANDLE, [_HANDLE, _INT]),
    "ws_name": (_TEXT, [_HANDLE]),
    "wb_rename_sheet": (None, [_HANDLE, _INT, _TEXT]),
    "ws_set_name": (None, [_HANDLE, _TEXT]),
    "wb_delete_sheet": (None, [_HANDLE, _INT]),
    "wb_shift_sheet": (None, [_HANDLE, _INT, _INT]),
    "wb_set_defined_name": (None, [_HANDLE, _TEXT, _TEXT, _TEXT]),
    "wb_defined_name_num": (None, [_HANDLE]),
    "wb_get_defined_name": (_TEXT, [_HANDLE, _INT, _HANDLE]),
    "wb_get_defined_name_expr": (_TEXT, [_HANDLE, _INT]),
    "ws_set_num": (None, [_HANDLE, _INT, _INT, ctypes.c_double]),
    "ws_set_text": (None, [_HANDLE, _INT, _INT, _TEXT]),
    "ws_set_formula": (None, [_HANDLE, _INT, _INT, _TEXT]),
    "ws_get_formula_expr": (_TEXT, [_HANDLE, _INT, _INT]),
    "ws_delete_row": (None, [_HANDLE, _INT, _INT]),
    "ws_insert_row": (None, [_HANDLE, _INT, _INT]),
    "ws_delete_col": (None, [_HANDLE, _INT, _INT]),
    "ws_insert_col": (None, [_HANDLE, _INT, _INT]),
    "ws_add_tabledef": (_HANDLE, [_HANDLE, _TEXT, _INT, _INT, _INT, _INT]),
    "ws_shift_range_down": (None, [_HANDLE, _INT, _INT, _INT, _INT]),
    "ws_merge": (None, [_HANDLE, _INT, _INT, _INT, _INT]),
    "ws_shift_range_right": (None, [_HANDLE, _INT, _INT, _INT, _INT]),
    "td_set_col_name": (None, [_HANDLE, _INT, _TEXT]),
}


def load(build):
    lib = ctypes.CDLL(os.path.join(build, "libkiv.so"))
    for name, (result, arguments) in _SIGNATURES.items():
        fn = getattr(lib, name)
        if result is not None:
            fn.restype = result
        fn.argtypes = arguments
    return lib
