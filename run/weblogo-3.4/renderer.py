#!/usr/bin/python3 -P
"""Resident logo renderer: the WebLogo library loaded once, and drawing workers forked from it that
draw the logo command lines the compiled client (korvelan-logo-client) hands them over a Unix socket.

    renderer.py SOCKET WORKERS

Loading the library costs a hundred times what drawing one logo does, so KORVELAN keeps one renderer
running while it draws a batch of logos. Once the library is loaded (and one drawing has warmed it),
the renderer forks WORKERS workers (logo_worker.py), which share its pages; each takes connections
from the socket and draws request after request in its own process. The renderer only watches: a
worker that ends is replaced by a new fork, and one still on a request past the reply wait is killed
(SIGKILL, which ends a stopped one too) and replaced, so that it costs only the image it was drawing,
whose client then runs the command itself.

It runs with -P (its first line): its own folder, which others may be able to add files to, is not on
the import path, and its two modules are read from their source files beside it by their exact paths
(load_source), so no module or bytecode another user put there is ever imported.

The reply wait comes in the environment (KORVELAN_LOGO_WAITS, in milliseconds); without it the
renderer does not start. Where it could not draw what the plain command draws (logo_worker's
why_not_serving) it says why on its error stream and ends before it listens. Once listening, it writes
"ready" on its standard output, then loads the library, within the reply wait: the first requests wait
in the socket's queue meanwhile, and a load that has not ended by then ends the renderer (SIGALRM), so
those requests' clients find no listener and run their commands themselves. It ends when its standard
input reaches its end (the program that started it closed its end, or died); it then stops its
workers, waits for them, and removes its socket and, when empty, the socket's folder.
"""
import sys

if not sys.flags.safe_path:  # its folder would lead the import path: nothing more is imported
    sys.stderr.write("renderer.py: not started with python3 -P; the logo commands draw on their own.\n")
    sys.exit(2)

import gc  # noqa: E402
import mmap  # noqa: E402
import os  # noqa: E402
import select  # noqa: E402
import signal  # noqa: E402
import socket  # noqa: E402
import time  # noqa: E402
import types  # noqa: E402

FOLDER = os.path.dirname(os.path.abspath(__file__))
WAITS_VARIABLE = "KORVELAN_LOGO_WAITS"
# When set, each drawing appends a line on how it went to this file (for the tests).
TRACE_VARIABLE = "KORVELAN_LOGO_TRACE"
CANNOT_SERVE_STATUS = 5  # the renderer's exit status when no worker could take connections


def load_source(name):
    """The module `name` compiled from NAME.py in this script's folder, by that path alone: no search
    of the import path and no bytecode file is read."""
    path = os.path.join(FOLDER, name + ".py")
    with open(path, "rb") as source:
        code = compile(source.read(), path, "exec", dont_inherit=True)
    module = types.ModuleType(name)
    module.__file__ = path
    sys.modules[name] = module
    exec(code, module.__dict__)
    return module


resident_gs = load_source("resident_gs")
logo_worker = load_source("logo_worker")  # its `import resident_gs` takes the module loaded above


def reply_seconds(environ):
    """The reply wait in seconds, or None when it is not named as a whole number above 0."""
    text = environ.get(WAITS_VARIABLE, "")
    return int(text) / 1000 if text.isdigit() and int(text) > 0 else None


def trace_file(environ):
    path = environ.get(TRACE_VARIABLE, "")
    if not path:
        return -1
    try:
        return os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
    except OSError:
        return -1


def start_worker(listener, trace, clock):
    """A worker forked from this loaded process; returns (pidfd, pid) to watch it by."""
    parent = os.getpid()
    pid = os.fork()
    if pid == 0:
        status = 1
        try:
            status = logo_worker.serve(listener, trace, parent, clock)
        finally:
            os._exit(status)
    return os.pidfd_open(pid), pid


def supervise(listener, lifeline, seconds, trace, count):
    """Keeps `count` workers running until the lifeline reaches its end; then stops and reaps them.
    Each worker has a slot in a shared page where it notes when its request began (0 while it waits
    for one); one whose request has run `seconds` is killed. The watch wakes for the earliest such
    deadline, and at least every `seconds`, so that a request begun meanwhile is seen before its own."""
    page = mmap.mmap(-1, 8 * count)
    began = memoryview(page).cast("d")
    workers = {}  # pidfd: (pid, slot)

    def start(slot):
        began[slot] = 0.0
        pidfd, pid = start_worker(listener, trace, began[slot:slot + 1])
        workers[pidfd] = (pid, slot)

    for slot in range(count):
        start(slot)
    try:
        while workers:
            now, wake = time.monotonic(), seconds
            for pidfd, (_, slot) in workers.items():
                if began[slot] and began[slot] + seconds <= now:
                    signal.pidfd_send_signal(pidfd, signal.SIGKILL)
                elif began[slot]:
                    wake = min(wake, began[slot] + seconds - now)
            readable, _, _ = select.select([lifeline, *workers], [], [], wake)
            if lifeline in readable and not os.read(lifeline, 4096):
                return 0
            for pidfd in readable:
                if pidfd == lifeline:
                    continue
                pid, slot = workers.pop(pidfd)
                _, status = os.waitpid(pid, 0)
                os.close(pidfd)
                # A worker that could not start or take connections says so by its status: another
                # would fail the same way. One stopped or dead costs only the request it was on.
                if os.waitstatus_to_exitcode(status) != logo_worker.CANNOT_SERVE:
                    start(slot)
        print("renderer.py: no drawing worker could take connections; the logo commands draw on their own.",
              file=sys.stderr)
        return CANNOT_SERVE_STATUS
    finally:
        for pidfd, (pid, _) in workers.items():
            signal.pidfd_send_signal(pidfd, signal.SIGKILL)
            os.waitpid(pid, 0)  # so that its resource use is counted with the renderer's
            os.close(pidfd)


def main():
    seconds = reply_seconds(os.environ)
    if len(sys.argv) != 3 or not sys.argv[2].isdigit() or seconds is None:
        print("usage: renderer.py SOCKET WORKERS (with the reply wait in the environment)", file=sys.stderr)
        return 2
    reason = logo_worker.why_not_serving()
    if reason:
        print("renderer.py: %s; the logo commands draw on their own." % reason, file=sys.stderr)
        return 0
    path, count = sys.argv[1], max(1, int(sys.argv[2]))
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        listener.bind(path)
        listener.listen(128)
    except OSError as error:  # no socket: the commands run on their own, as without a renderer
        print("renderer.py: cannot listen at %s (%s)" % (path, error.strerror), file=sys.stderr)
        return 4
    lifeline = os.dup(0)
    os.write(1, b"ready\n")
    quiet = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1):
        os.dup2(quiet, fd)
    os.close(quiet)
    try:
        # A load that hangs, even inside the library's own C code, ends the renderer at the reply wait.
        signal.signal(signal.SIGALRM, signal.SIG_DFL)
        signal.setitimer(signal.ITIMER_REAL, seconds)
        failure = logo_worker.load()
        signal.setitimer(signal.ITIMER_REAL, 0)
        if failure:  # without the library the commands run on their own
            print("renderer.py: the logo library did not load (%s)" % failure, file=sys.stderr)
            return 3
        gc.freeze()  # the collector leaves what is loaded alone, so the workers keep sharing its pages
        return supervise(listener, lifeline, seconds, trace_file(os.environ), count)
    finally:
        listener.close()
        for remove, item in ((os.unlink, path), (os.rmdir, os.path.dirname(path))):  # the folder when empty
            try:
                remove(item)
            except OSError:
                pass


if __name__ == "__main__":
    sys.exit(main())
