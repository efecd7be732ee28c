<?php
// The converter interface KORVELAN's PDF scripts use (they require this file from the working
// directory): class Prince turns one HTML page into a PDF beside it.
//
// The path given to the constructor is used when it names an executable program: a program called
// "prince" (the converter the scripts were written for) is run as "prince INPUT -o OUTPUT"; any other
// is taken to accept chromium-headless-shell's print-to-pdf command line. Otherwise (the usual case)
// Debian's chromium-headless-shell does the work. The converter prints into a private folder made
// beside the PDF, and the finished PDF is renamed onto its name, which replaces whatever stands
// there without writing through it. When this interpreter dies (killed with the program that asked
// for the conversion, say) the converter and everything it started die too (see dyingWithThisProcess).
// Its console lines become the messages of a conversion: arrays of kind ('err', 'wrn' or 'inf'),
// location and text.
//
// Chromium prints untagged: the structure tree of a tagged PDF more than doubles the time, memory and
// size of a large page, and the HTML and text reports are the accessible form of a report. A large
// page is cut into parts by the program that wrote it, which converts each part through this file;
// this file converts one page.

class Prince
{
    private $converter = '';
    private $html = TRUE;
    private $logFile = '';
    private $endStatus = 0;

    // How a conversion ended, as endStatus() gives it to the script that asked for it (the program's
    // own copy of the script ends with exit($prince->endStatus()), so the program learns it as the
    // interpreter's exit status): 0 converted; 1 to 125 the converter's own exit status (a higher one
    // that is no signal as 125); 128 + N the converter was killed by signal N; and these, for what is
    // no status of the converter's.
    const END_NO_CONVERTER = 200;     // no converter was found
    const END_NO_PDF = 201;           // the converter ended well but left no PDF, or an empty one
    const END_COULD_NOT_START = 202;  // the converter was found but could not start (status 126 or 127)
    const END_NO_PAGE = 203;          // the page does not exist or cannot be read
    const END_NOT_PUT = 204;          // the PDF could not be put under its name

    public function __construct($converterPath)
    {
        if (is_string($converterPath) && $converterPath !== '' && is_file($converterPath)
            && is_executable($converterPath)) {
            $this->converter = $converterPath;
        } else {
            $this->converter = self::findOnPath('chromium-headless-shell');
        }
    }

    // Pages are always read as HTML (the converter goes by the page's extension); the flag is kept
    // for the scripts that set it.
    public function setHTML($html)
    {
        $this->html = (bool)$html;
    }

    // Messages of every conversion are appended to this file; an empty name keeps no log.
    public function setLog($logFile)
    {
        $this->logFile = (string)$logFile;
    }

    // How the last conversion ended (see END_NO_CONVERTER).
    public function endStatus()
    {
        return $this->endStatus;
    }

    // Converts the page at $xmlPath to the same path with the extension ".pdf". True only when the
    // converter ended with status 0 and left a non-empty PDF; $msgs receives the conversion's
    // messages either way. A converter that fails may leave a PDF cut short (Chromium on a full
    // disk ends with status 3): that file is removed, never put under the PDF's name.
    public function convert_file($xmlPath, &$msgs)
    {
        $msgs = array();
        $pdfPath = self::pdfPathOf($xmlPath);
        $ok = FALSE;
        if (!is_file($xmlPath) || !is_readable($xmlPath)) {
            $msgs[] = array('err', $xmlPath, 'the page does not exist or cannot be read');
            $this->endStatus = self::END_NO_PAGE;
        } elseif ($this->converter === '') {
            $msgs[] = array('err', '', 'no converter: chromium-headless-shell is not installed '
                . '(Debian package chromium-headless-shell)');
            $this->endStatus = self::END_NO_CONVERTER;
        } else {
            $folder = self::privateFolderBeside($pdfPath);
            if ($folder === '') {
                $msgs[] = array('err', $pdfPath, 'no private folder could be made beside the PDF');
                $this->endStatus = self::END_NOT_PUT;
            } else {
                $printed = $folder . '/' . basename($pdfPath);
                $end = $this->runConverter($xmlPath, $printed, $msgs);
                $ok = $this->takeWhole($end, $printed, $pdfPath, $msgs);
                self::removeTree($folder);
            }
            // A PDF left from an earlier attempt must not pass for this one.
            if (!$ok && (file_exists($pdfPath) || is_link($pdfPath))) @unlink($pdfPath);
        }
        if ($ok) $this->endStatus = 0;
        $this->appendToLog($xmlPath, $pdfPath, $msgs, $ok);
        return $ok;
    }

    // The converter's log lines that tell the user nothing: Chromium's lines from its D-Bus, GPU,
    // graphics and sandbox sources (a headless browser without a session bus or a GPU says them on
    // every run), by the source file its line names.
    const CHATTER = '~(^|/)(dbus|bluetooth|gpu|viz|vaapi|sandbox|zygote|gl|angle|vulkan|ozone|x11)(/|_|\\.cc)~i';

    // Prints the messages of a failed conversion that may tell the user why, one line each, and how
    // many more there are in the log: every message stays in the log, and only errors and warnings
    // that are no chatter (CHATTER) come to the screen.
    public function sayMessages($msgs)
    {
        $left = 0;
        foreach ($msgs as $message) {
            if ($message[0] === 'inf' || preg_match(self::CHATTER, $message[1])) {
                ++$left;
                continue;
            }
            echo 'prince.php: ', ($message[1] === '' ? '' : $message[1] . ': '), $message[2], "\n";
        }
        if ($left > 0 && $this->logFile !== '') {
            echo 'prince.php: ', $left, ' more line', ($left === 1 ? '' : 's'),
                ' of the converter (D-Bus, GPU, sandbox, progress) are kept in its log ', $this->logFile, "\n";
        }
    }

    // Puts the PDF a converter printed at $printed under its name $pdfPath when the converter ended
    // with status 0 and left a non-empty file; otherwise says why there is none. $end is how the
    // converter ended: array(exit status, signal or 0).
    private function takeWhole($end, $printed, $pdfPath, &$msgs)
    {
        list($status, $signal) = $end;
        clearstatcache();
        $size = is_file($printed) && !is_link($printed) ? filesize($printed) : -1;
        if ($signal === 0 && $status === 0 && $size > 0) {
            if (@rename($printed, $pdfPath)) return TRUE;
            $msgs[] = array('err', $pdfPath, 'the PDF could not be put under its name');
            $this->endStatus = self::END_NOT_PUT;
            return FALSE;
        }
        if ($signal !== 0) {
            $this->endStatus = 128 + $signal;
            $msgs[] = array('err', $pdfPath, 'the converter was killed by signal ' . $signal
                . ($size >= 0 ? '; the PDF it left was removed' : ''));
        } else {
            $this->endStatus = $status === 0 ? self::END_NO_PDF
                : ($status === 126 || $status === 127 ? self::END_COULD_NOT_START : min($status, 125));
            $msgs[] = array('err', $pdfPath, self::whyNoPdf($status, $size));
        }
        return FALSE;
    }

    // Why a converter that ended with $status and left a file of $size bytes (-1: none) gave no PDF.
    private static function whyNoPdf($status, $size)
    {
        if ($size > 0) {
            return 'the converter ended with exit status ' . $status . '; the PDF it left (' . $size
                . ' bytes) may be cut short and was removed';
        }
        if ($size === 0) {
            return $status === 0 ? 'the converter wrote an empty PDF; it was removed'
                : 'the converter ended with exit status ' . $status . '; the empty PDF it left was removed';
        }
        return 'no PDF was made (converter exit status ' . $status . ')';
    }

    private function isPrince()
    {
        return basename($this->converter) === 'prince';
    }

    // Runs the converter on the page, printing to $pdfPath, and adds its console lines to $msgs;
    // returns how it ended: array(exit status, signal or 0). A shell between this interpreter and the
    // program (Debian's chromium-headless-shell is a script) says a signal as the status 128 + N.
    private function runConverter($page, $pdfPath, &$msgs)
    {
        $profile = '';
        if ($this->isPrince()) {
            $arguments = array($page, '-o', $pdfPath);
        } else {
            // A profile of its own for each conversion: no state from other runs, nothing left behind.
            $profile = self::freshFolder();
            $arguments = $this->chromiumArguments($page, $pdfPath, $profile);
        }
        $command = 'exec ' . self::dyingWithThisProcess() . escapeshellarg($this->converter);
        foreach ($arguments as $argument) $command .= ' ' . escapeshellarg($argument);
        $console = tmpfile();
        $pipes = array();
        $process = $console === FALSE ? FALSE : @proc_open($command,
            array(0 => array('file', '/dev/null', 'r'), 1 => $console, 2 => $console), $pipes);
        $end = array(127, 0);
        if ($process !== FALSE) {
            do {
                usleep(20000);
                $state = proc_get_status($process);
            } while ($state['running']);
            proc_close($process);
            $end = $state['signaled'] ? array(-1, (int)$state['termsig']) : array((int)$state['exitcode'], 0);
            if ($end[1] === 0 && $end[0] > 128 && $end[0] <= 128 + 64) $end = array(-1, $end[0] - 128);
        }
        if ($console !== FALSE) {
            rewind($console);
            while (($line = fgets($console)) !== FALSE) {
                $message = self::messageOf($line);
                if ($message !== NULL) $msgs[] = $message;
            }
            fclose($console);
        }
        if ($profile !== '') self::removeTree($profile);
        return $end;
    }

    // Chromium's command line printing $page to $pdfPath untagged, with the profile folder $profile.
    private function chromiumArguments($page, $pdfPath, $profile)
    {
        return array(
            '--headless',
            '--no-sandbox',
            '--no-pdf-header-footer',
            '--disable-pdf-tagging',
            '--user-data-dir=' . $profile,
            // The machine may have no network: nothing is to be fetched or updated.
            '--disable-background-networking',
            '--disable-component-update',
            '--no-first-run',
            '--disable-sync',
            '--disable-gpu',
            '--print-to-pdf=' . $pdfPath,
            self::fileUrl($page),
        );
    }

    // One console line of the converter as a message. Chromium's log lines read
    // "[process/time:LEVEL:source(line)] text", prince's "prince: [location: ]error|warning: text";
    // any other line is information.
    private static function messageOf($line)
    {
        $line = rtrim($line);
        if ($line === '') return NULL;
        if (preg_match('/^\[[^\]]*?:(VERBOSE\d*|INFO|WARNING|ERROR|FATAL):([^\]]*)\]\s?(.*)$/', $line, $m)) {
            $kinds = array('ERROR' => 'err', 'FATAL' => 'err', 'WARNING' => 'wrn');
            $kind = isset($kinds[$m[1]]) ? $kinds[$m[1]] : 'inf';
            return array($kind, $m[2], $m[3]);
        }
        if (preg_match('/^prince: (?:(.*?): )?(error|warning): (.*)$/', $line, $m)) {
            return array($m[2] === 'error' ? 'err' : 'wrn', $m[1], $m[3]);
        }
        return array('inf', '', $line);
    }

    private function appendToLog($page, $pdfPath, $msgs, $ok)
    {
        if ($this->logFile === '') return;
        $text = date('Y-m-d H:i:s') . ' converting ' . $page . ' to ' . $pdfPath . "\n";
        foreach ($msgs as $message) {
            $text .= $message[0] . ': ' . ($message[1] === '' ? '' : $message[1] . ': ') . $message[2] . "\n";
        }
        $text .= date('Y-m-d H:i:s') . ' finished: ' . ($ok ? 'success' : 'failure') . "\n";
        self::appendSafely($this->logFile, $text);
    }

    // Appends to the log without writing through a link or into anyone else's file put under its
    // name (the working directory may be shared): a new log is made exclusively; an old one must be
    // a plain file of this user with one name, and the file opened must be that very one.
    private static function appendSafely($path, $text)
    {
        clearstatcache();
        $handle = @fopen($path, 'x');
        if ($handle === FALSE) {
            $named = @lstat($path);
            if ($named === FALSE || ($named['mode'] & 0170000) !== 0100000 || $named['nlink'] !== 1
                || $named['uid'] !== posix_geteuid()) {
                return;
            }
            $handle = @fopen($path, 'a');
            if ($handle === FALSE) return;
            $opened = fstat($handle);
            if ($opened['dev'] !== $named['dev'] || $opened['ino'] !== $named['ino']) {
                fclose($handle);
                return;
            }
        }
        flock($handle, LOCK_EX);
        fwrite($handle, $text);
        flock($handle, LOCK_UN);
        fclose($handle);
    }

    // The words in front of the converter's command that have it killed, with all it started, when
    // this interpreter dies; none where setpriv (util-linux) is missing. The converter may be a script
    // that starts the browser without exec (Debian's chromium-headless-shell is one), so a signal to
    // the converter alone would miss the browser: a shell in its place waits for it, and the death
    // signal (TERM) has that shell kill its whole process group, which holds every process of the
    // conversion, when this interpreter led the group (as a helper of KORVELAN does); otherwise
    // (the group may hold whoever started the interpreter) only the converter.
    private static function dyingWithThisProcess()
    {
        $supervisor = 'trap \'if [ "$(cut -d" " -f5 /proc/$$/stat)" = "$PPID" ]; then kill -9 0; '
            . 'else kill -9 $!; fi\' TERM; "$@" & wait $!';
        foreach (array('/usr/bin/setpriv', '/bin/setpriv') as $setpriv) {
            if (is_file($setpriv) && is_executable($setpriv)) {
                return escapeshellarg($setpriv) . ' --pdeathsig TERM -- /bin/sh -c ' . escapeshellarg($supervisor) . ' sh ';
            }
        }
        return '';
    }

    // The page's path with its extension replaced by ".pdf" (added when it has none).
    private static function pdfPathOf($page)
    {
        $slash = strrpos($page, '/');
        $dot = strrpos($page, '.');
        $name = ($dot !== FALSE && ($slash === FALSE || $dot > $slash + 1)) ? substr($page, 0, $dot) : $page;
        return $name . '.pdf';
    }

    // A file URL for the page, every path segment percent-encoded; a relative page is taken from the
    // working directory. Relative image paths in the page then resolve against the page's folder.
    private static function fileUrl($page)
    {
        if (substr($page, 0, 1) !== '/') $page = getcwd() . '/' . $page;
        return 'file://' . implode('/', array_map('rawurlencode', explode('/', $page)));
    }

    private static function findOnPath($program)
    {
        foreach (explode(':', (string)getenv('PATH')) as $dir) {
            if ($dir === '') continue;
            $candidate = rtrim($dir, '/') . '/' . $program;
            if (is_file($candidate) && is_executable($candidate)) return $candidate;
        }
        $debian = '/usr/bin/' . $program;
        return is_file($debian) && is_executable($debian) ? $debian : '';
    }

    // A folder of mode 0700 beside the PDF (so on its file system), named "." + the PDF's name + "-"
    // + 16 hexadecimal digits; the program that runs this interface removes one a killed
    // conversion left. Empty when none can be made.
    private static function privateFolderBeside($pdfPath)
    {
        $slash = strrpos($pdfPath, '/');
        $dir = $slash === FALSE ? '.' : substr($pdfPath, 0, $slash);
        if ($dir === '') $dir = '/';
        $name = $slash === FALSE ? $pdfPath : substr($pdfPath, $slash + 1);
        for ($attempt = 0; $attempt < 10; ++$attempt) {
            $folder = rtrim($dir, '/') . '/.' . $name . '-' . bin2hex(random_bytes(8));
            if (@mkdir($folder, 0700)) {
                @chmod($folder, 0700);
                return $folder;
            }
        }
        return '';
    }

    private static function freshFolder()
    {
        for ($attempt = 0; $attempt < 10; ++$attempt) {
            $dir = sys_get_temp_dir() . '/korvelan-pdf-' . bin2hex(random_bytes(8));
            if (@mkdir($dir, 0700)) return $dir;
        }
        return '';
    }

    private static function removeTree($dir)
    {
        if (is_link($dir) || !is_dir($dir)) {
            @unlink($dir);
            return;
        }
        foreach (scandir($dir) as $entry) {
            if ($entry !== '.' && $entry !== '..') self::removeTree($dir . '/' . $entry);
        }
        @rmdir($dir);
    }
}
