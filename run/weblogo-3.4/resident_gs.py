"""A drawing worker's resident Ghostscript: the worker converts its logos' PostScript to bitmaps in a
Ghostscript library instance of its own, page after page, where the logo library would start Debian's
`gs` command for each image (logo_formatter.GhostscriptAPI.convert).

For the library version whose command line this module repeats (VERIFIED_VERSION), install() puts a
formatter of its own in the library's table for each bitmap format of DEVICES: it hands the logo's
PostScript, with the command line the library would run, to the instance, and leaves the image to the
library's own formatter, and so to the command, whenever the instance cannot answer cleanly (and when
`gs` on the path is not Debian's). With another version the library's formatters stay.

Each page comes out as the command would make it, byte for byte:
- an instance starts with the command line less its "-" (read the page from standard input), and takes
  only pages whose command line differs at most in the page size and whose environment, working
  folder and mask are the ones it started with;
- each page sets its size, then runs its PostScript as a file, as the command runs its standard input
  (the EPS handling of `run`: the page's own save, showpage and restore), inside a save and restore of
  its own; the image goes to standard output, a memory file, and is complete once the page is shown;
- each font a page finds is a copy of its own, made on the page's first findfont of it: without the
  font's unique identifiers it shares no cached glyph with another page, and it goes at the page's
  restore with the glyphs it cached. (Loading each font afresh for every page, as -dLOCALFONTS would,
  gives the same images for a fifth more of the page's time.)
- each page starts with the glyph cache made anew, empty, as the command's does: where in the cache
  a glyph lands, and so whether it is cached at all, depends on what the cache holds and on where the
  instance's memory lies.
Both are needed. With the font copies alone, a motif drawn again and again between others comes out
a pixel apart in a few of 200 drawings (the renderer test LaterPagesOfOneInstanceAreThePlainCommands);
with the fresh cache alone, nearly every page differs from the command's.
An instance keeps the memory of each page's glyph cache until it ends, some 160 kB a page, so a new
one takes over after PAGES_PER_INSTANCE pages (a start costs about nine pages' time). The
tests and the logo benchmark compare every image with the command's.
"""
import ctypes
import ctypes.util
import os
import shutil

VERIFIED_VERSION = "3.7.12"
GS_BINARY = "/usr/bin/gs"  # Debian's command, which runs the library the instances load
DEVICES = {"jpeg": ("jpeg", b"\xff\xd9"), "png": ("png16m", b"IEND\xaeB`\x82")}  # device, image end
PAGES_PER_INSTANCE = 60
GS_ARG_ENCODING_UTF8 = 1
M_TRIM_THRESHOLD, M_MMAP_THRESHOLD = -1, -3
FRESH_FONTS = (b"/KorvelanFonts 4 dict def /findfont { KorvelanFonts 1 index known { KorvelanFonts exch get } "
               b"{ dup //systemdict /findfont get exec dup length dict copy dup /FID undef dup /UniqueID undef "
               b"dup /XUID undef 1 index exch definefont KorvelanFonts 2 index 2 index put exch pop } ifelse } bind def ")
# Setting the glyph cache's size makes it anew, empty: to a size one byte larger and back again.
FRESH_CACHE = (b"currentcacheparams 3 -1 roll 1 add 3 1 roll setcacheparams "
               b"currentcacheparams 3 -1 roll 1 sub 3 1 roll setcacheparams ")
PAGE = b"<< /PageSize [%s %s] >> setpagedevice " + FRESH_CACHE + b"save " + FRESH_FONTS + b"<%s> 0 () /SubFileDecode filter run restore"

conversions = []  # how this drawing's bitmaps were made, for the trace: "resident N.P" or "command"
_gs = None  # the Ghostscript library, once install() found it
_libc = ctypes.CDLL(None)
_discard = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int)(
    lambda handle, data, size: size)  # Ghostscript's messages: the command gives them when it matters


class Instance:
    count = 0  # instances started in this process, which numbers them for the trace

    def __init__(self, key, args):
        self.key, self.pages, self.handle = key, 0, ctypes.c_void_p()
        if _gs.gsapi_new_instance(ctypes.byref(self.handle), None) != 0:
            raise OSError("no Ghostscript instance")
        Instance.count += 1
        self.number = Instance.count
        _gs.gsapi_set_stdio(self.handle, None, None, _discard)
        _gs.gsapi_set_arg_encoding(self.handle, GS_ARG_ENCODING_UTF8)
        argv = [os.fsencode(arg) for arg in args[:-1]]
        if _gs.gsapi_init_with_args(self.handle, len(argv), (ctypes.c_char_p * len(argv))(*argv)) != 0:
            self.end()
            raise OSError("Ghostscript did not start")

    def run(self, command):
        exit_code = ctypes.c_int(0)
        self.pages += 1
        return _gs.gsapi_run_string_with_length(self.handle, command, len(command), 0, ctypes.byref(exit_code))

    def end(self):
        _gs.gsapi_exit(self.handle)
        _gs.gsapi_delete_instance(self.handle)


_instance = None


def install():
    """Routes the library's bitmap conversions through a resident instance, when this is the library
    version whose command line convert() repeats and Debian's Ghostscript library is there."""
    global _gs
    import weblogo
    from weblogo import logo_formatter

    library = ctypes.util.find_library("gs")
    if weblogo.__version__ != VERIFIED_VERSION or not library:
        return
    _gs = ctypes.CDLL(library)
    _gs.gsapi_new_instance.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_void_p]
    _gs.gsapi_run_string_with_length.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_uint, ctypes.c_int,
                                                 ctypes.POINTER(ctypes.c_int)]
    for name, (device, image_end) in DEVICES.items():
        logo_formatter.formatters[name] = resident_formatter(device, image_end, logo_formatter.formatters[name],
                                                             logo_formatter.eps_formatter)


def resident_formatter(device, image_end, library_formatter, eps_formatter):
    def formatter(logodata, logoformat):
        image = None
        if os.path.realpath(shutil.which("gs") or "") == os.path.realpath(GS_BINARY):
            # The library converts the PostScript as text, decoded and encoded again.
            page = eps_formatter(logodata, logoformat).decode().encode()
            args = command_line(device, logoformat.logo_width, logoformat.logo_height, logoformat.resolution)
            image = converted(args, page, logoformat.logo_width, logoformat.logo_height, image_end)
        if image is None:
            conversions.append("command")
            return library_formatter(logodata, logoformat)
        return image
    return formatter


def command_line(device, width, height, resolution):
    """The command line logo_formatter.GhostscriptAPI.convert runs for a bitmap."""
    args = [GS_BINARY, "-sDEVICE=%s" % device, "-dPDFSETTINGS=/printer", "-sstdout=%stderr",
            "-dColorConversionStrategy=/LeaveColorUnchanged", "-sOutputFile=-",
            "-dDEVICEWIDTHPOINTS=%s" % str(width), "-dDEVICEHEIGHTPOINTS=%s" % str(height), "-dSAFER",
            "-dNOPAUSE", "-r%s" % str(resolution)]
    if resolution < 300:
        args += ["-dGraphicsAlphaBits=4", "-dTextAlphaBits=4", "-dAlignToPixels=0"]
    return args + ["-"]


def converted(args, page, width, height, image_end):
    """The page's image from this worker's instance, or None when it cannot give it cleanly."""
    global _instance
    mask = os.umask(0)
    os.umask(mask)
    # All that Ghostscript's start can depend on, but the page size (-dDEVICEWIDTHPOINTS and -HEIGHT-).
    key = (tuple(arg for arg in args if not arg.startswith("-dDEVICE")), tuple(sorted(os.environb.items())),
           os.getcwdb(), mask)
    try:
        if _instance is not None and (_instance.key != key or _instance.pages >= PAGES_PER_INSTANCE):
            _instance.end()
            _instance = None
        if _instance is None:
            _instance = Instance(key, args)
    except OSError:
        return None
    os.ftruncate(1, 0)
    os.lseek(1, 0, os.SEEK_SET)
    code = _instance.run(PAGE % (str(width).encode(), str(height).encode(), page.hex().encode()))
    _libc.fflush(None)
    image = os.pread(1, os.fstat(1).st_size, 0)
    if code != 0 or not image.endswith(image_end):
        _instance.end()  # it may hold what the page left
        _instance = None
        return None
    conversions.append("resident %d.%d" % (_instance.number, _instance.pages))
    return image


def start_worker():
    """In a new worker: its standard output becomes a memory file of its own, for its instances'
    images, and memory it frees stays with it, so that the pages that follow reuse it instead of
    asking the system for it again."""
    page = os.memfd_create("page")
    os.dup2(page, 1)
    os.close(page)
    _libc.mallopt(M_TRIM_THRESHOLD, 1 << 30)
    _libc.mallopt(M_MMAP_THRESHOLD, 32 << 20)  # glibc's largest
