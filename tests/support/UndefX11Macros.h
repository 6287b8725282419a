// Included after the X11 headers: Xlib defines names as macros (Bool, Status, None, True,
// KeyPress, ...) that clash with Qt's and QtTest's own names.
#undef Bool
#undef Status
#undef None
#undef True
#undef False
#undef Success
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose
#undef Unsorted
#undef CursorShape
#undef Always
