"""A drawing worker of the logo renderer (renderer.py): takes connections from the renderer's socket
and draws one logo command line on each, in this process, request after request, exactly as the
weblogo command would: the same argument list, standard input, working folder, file mask and
environment, and the command's standard output, error output and exit status sent back.

It stands only for Debian's command (WEBLOGO_BINARY), whose library it loaded: a request whose
`weblogo`, the first on the request's own PATH, is another program (a virtual environment's, a
wrapper) is refused, and the client runs that program. It answers only clients of its own user
(SO_PEERCRED); another user's connection is closed unread.

Between requests it resets what the library or Python keeps and a fresh command would not have: the
warnings already shown (so a warning shown once per process is shown for every drawing that gives it),
the warning filters and the random state. Its bitmap conversions go to its resident Ghostscript
(resident_gs.py).

Messages are fields, each an 8-byte big-endian length followed by that many bytes; the client ends its
request by shutting down its sending side, the worker its reply by closing.
  request: working folder, file mask (octal), standard input, argument count, the arguments (the
           first is the program name, "weblogo"), then one "NAME=VALUE" field per environment entry
  reply:   exit status (decimal; "-1" when the worker cannot draw this request: the client then runs
           the command itself), standard output, error output
"""
import ctypes
import io
import os
import random
import shutil
import signal
import socket
import struct
import sys
import time
import warnings

import resident_gs

PR_SET_PDEATHSIG = 1
CANNOT_SERVE = 3  # a worker's exit status when it cannot start, or its socket gives no connections

WEBLOGO_BINARY = "/usr/bin/weblogo"  # Debian's command, which runs the library this process loads
PROCESS_NAME = b"korvelan-draw"  # a worker's name in the process list
WARM_UP = ([WEBLOGO_BINARY, "--datatype", "transfac", "--format", "eps"], b"PO A C G T\n1 0.5 0.2 0.2 0.1\n")
# Empties every module's registry of the warnings it has shown. CPython's own and private: without it
# the renderer draws nothing (why_not_serving), since a warning shown once per process would go missing
# from later drawings.
RESET_SHOWN_WARNINGS = getattr(warnings, "_filters_mutated", None)
_cli = None  # the logo command's own module, loaded by load()
_filters = []  # the warning filters as loaded


class Refused(Exception):
    pass


def packed(*items):
    return b"".join(len(item).to_bytes(8, "big") + item for item in items)


def fields(blob):
    """The fields of a message; Refused when it breaks off inside one."""
    out, at = [], 0
    while at < len(blob):
        size = int.from_bytes(blob[at:at + 8], "big")
        if at + 8 > len(blob) or at + 8 + size > len(blob):
            raise Refused("message breaks off")
        out.append(blob[at + 8:at + 8 + size])
        at += 8 + size
    return out


def receive_all(conn):
    chunks = []
    while chunk := conn.recv(1 << 16):
        chunks.append(chunk)
    return b"".join(chunks)


def is_debians_weblogo(program):
    return program is not None and os.path.realpath(program) == os.path.realpath(WEBLOGO_BINARY)


def why_not_serving():
    """Why this process cannot draw as the plain command on its path would, or "" when it can: that
    command must be Debian's, run by this very interpreter, and this Python must let the worker forget
    the warnings it has shown."""
    program = shutil.which("weblogo")
    if not is_debians_weblogo(program):
        return "the weblogo command on the path is %s, not %s, whose library the renderer loads" % (
            program or "missing", WEBLOGO_BINARY)
    try:
        with open(WEBLOGO_BINARY, "rb") as command:
            first = command.readline().rstrip(b"\n")
    except OSError as error:
        return "%s cannot be read (%s)" % (WEBLOGO_BINARY, error.strerror)
    interpreter = os.fsdecode(first[2:]) if first.startswith(b"#!") else ""
    if os.path.realpath(interpreter) != os.path.realpath(sys.executable):
        return "%s is not run by this interpreter, %s (its first line is %r)" % (
            WEBLOGO_BINARY, sys.executable, os.fsdecode(first))
    if not callable(RESET_SHOWN_WARNINGS):
        return "Python %s has no warnings._filters_mutated to forget the warnings shown" % (
            sys.version.split()[0])
    return ""


def load():
    """Loads the library and draws one logo, so that what the library loads or builds on its first
    drawing is there before the workers are forked; returns what failed, or "" when nothing did."""
    global _cli, _filters
    try:
        from weblogo import _cli
        resident_gs.install()
        _filters = list(warnings.filters)
        draw(*WARM_UP)
    except Exception as error:
        return "%s: %s" % (type(error).__name__, error)
    return ""


def exit_status(code, stderr):
    # As the interpreter turns a SystemExit into the process's exit status.
    if code is None:
        return 0
    if isinstance(code, int):
        return code & 0xFF
    print(code, file=stderr)
    return 1


def draw(args, stdin_bytes):
    """Runs the command (args[0] its path) in this process with its standard streams in memory:
    (status, out, err). The process's own streams are back afterwards, so that what the renderer or
    a worker itself has to say reaches its error file."""
    encoding, errors = sys.__stdout__.encoding, sys.__stdout__.errors
    out, err = io.BytesIO(), io.BytesIO()
    sys.stdin = io.TextIOWrapper(io.BytesIO(stdin_bytes), encoding, errors, newline="\n")
    sys.stdout = io.TextIOWrapper(out, encoding, errors, newline="\n")
    sys.stderr = io.TextIOWrapper(err, encoding, "backslashreplace", newline="\n", line_buffering=True)
    sys.argv = list(args)
    try:
        try:
            _cli.main()
            status = 0
        except SystemExit as ended:
            status = exit_status(ended.code, sys.stderr)
        sys.stdout.flush()
        sys.stderr.flush()
        return status, out.getvalue(), err.getvalue()
    finally:
        sys.stdin, sys.stdout, sys.stderr = sys.__stdin__, sys.__stdout__, sys.__stderr__


def take_request(request):
    """Sets this process up as the request's command would start: returns (arguments, standard input),
    the first argument the path of the command that the request's PATH finds."""
    items = fields(request)
    if len(items) < 4 or not items[3].isdigit():
        raise Refused("short request")
    cwd, mask, stdin_bytes, count = items[0], items[1], items[2], int(items[3])
    args = [os.fsdecode(item) for item in items[4:4 + count]]
    if len(args) != count or not args or os.path.basename(args[0]) != "weblogo":
        raise Refused("not a logo command")
    if "--serve" in args:  # a web server is no single drawing
        raise Refused("server request")
    os.chdir(cwd)
    os.umask(int(mask, 8))
    os.environ.clear()
    for entry in items[4 + count:]:
        name, _, value = entry.partition(b"=")
        os.environb[name] = value
    program = shutil.which(args[0])  # as the client's execvp would find it, relative entries too
    if not is_debians_weblogo(program):
        raise Refused("another weblogo")
    warnings.filters[:] = _filters
    warnings.onceregistry.clear()
    RESET_SHOWN_WARNINGS()
    random.seed()
    return [program] + args[1:], stdin_bytes


def own_user(conn):
    """Whether the process at the other end of the connection runs as this one's user."""
    try:
        credentials = conn.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("iII"))
    except OSError:
        return False
    return struct.unpack("iII", credentials)[1] == os.geteuid()


def answer(conn):
    """The reply to one connection (None: none is sent), and its line for the trace."""
    resident_gs.conversions.clear()
    if not own_user(conn):
        return None, b"foreign"
    try:
        status, out, err = draw(*take_request(receive_all(conn)))
    except Exception:  # ours, or the library's: the command then gives the true messages
        return packed(b"-1", b"", b""), b"refused"
    conversions = " ".join(resident_gs.conversions) or "-"
    return packed(b"%d" % status, out, err), b"%d %s" % (status, conversions.encode())


def serve(listener, trace, parent, clock):
    """The worker's life: request after request until it is stopped; returns its exit status. While
    it is on a request, clock[0] holds when the request began (time.monotonic()), and 0 otherwise: the
    renderer kills a worker whose request runs past the reply wait."""
    try:
        ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)  # it dies with the renderer
        if os.getppid() != parent:
            return CANNOT_SERVE
        with open("/proc/self/comm", "wb") as comm:
            comm.write(PROCESS_NAME)
        resident_gs.start_worker()
    except OSError:
        return CANNOT_SERVE
    while True:
        try:
            conn, _ = listener.accept()
        except OSError:
            return CANNOT_SERVE
        clock[0] = time.monotonic()
        with conn:
            reply, line = answer(conn)
            if trace >= 0:  # before the reply, which the test reading it may wait for
                try:
                    os.write(trace, b"%d %s\n" % (os.getpid(), line))
                except OSError:
                    pass
            try:
                if reply is not None:
                    conn.sendall(reply)
            except OSError:  # the client gave up
                pass
        clock[0] = 0.0
