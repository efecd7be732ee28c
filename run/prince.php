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

class Prince
{
    private $converter = '';
    private $html = TRUE;
    private $logFile = '';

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
        } elseif ($this->converter === '') {
            $msgs[] = array('err', '', 'no converter: chromium-headless-shell is not installed '
                . '(Debian package chromium-headless-shell)');
        } else {
            $folder = self::privateFolderBeside($pdfPath);
            if ($folder === '') {
                $msgs[] = array('err', $pdfPath, 'no private folder could be made beside the PDF');
            } else {
                $printed = $folder . '/' . basename($pdfPath);
                $status = $this->runConverter($xmlPath, $printed, $msgs);
                clearstatcache();
                $size = is_file($printed) && !is_link($printed) ? filesize($printed) : -1;
                if ($status === 0 && $size > 0) {
                    $ok = @rename($printed, $pdfPath);
                    if (!$ok) $msgs[] = array('err', $pdfPath, 'the PDF could not be put under its name');
                } elseif ($size > 0) {
                    $msgs[] = array('err', $pdfPath, 'the converter ended with exit status ' . $status
                        . '; the PDF it left (' . $size . ' bytes) may be cut short and was removed');
                } elseif ($size === 0) {
                    $msgs[] = array('err', $pdfPath, $status === 0
                        ? 'the converter wrote an empty PDF; it was removed'
                        : 'the converter ended with exit status ' . $status . '; the empty PDF it left was removed');
                } else {
                    $msgs[] = array('err', $pdfPath, 'no PDF was made (converter exit status ' . $status . ')');
                }
                self::removeTree($folder);
            }
            // A PDF left from an earlier attempt must not pass for this one.
            if (!$ok && (file_exists($pdfPath) || is_link($pdfPath))) @unlink($pdfPath);
        }
        $this->appendToLog($xmlPath, $pdfPath, $msgs, $ok);
        return $ok;
    }

    // Runs the converter on the page, printing to $pdfPath, and adds its console lines to $msgs;
    // returns its exit status.
    private function runConverter($page, $pdfPath, &$msgs)
    {
        $profile = '';
        if (basename($this->converter) === 'prince') {
            $arguments = array($page, '-o', $pdfPath);
        } else {
            // A profile of its own for each conversion: no state from other runs, nothing left behind.
            $profile = self::freshFolder();
            $arguments = array(
                '--headless',
                '--no-sandbox',
                '--no-pdf-header-footer',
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
        $command = 'exec ' . self::dyingWithThisProcess() . escapeshellarg($this->converter);
        foreach ($arguments as $argument) $command .= ' ' . escapeshellarg($argument);
        $lines = array();
        $status = -1;
        exec($command . ' </dev/null 2>&1', $lines, $status);
        foreach ($lines as $line) {
            $message = self::messageOf($line);
            if ($message !== NULL) $msgs[] = $message;
        }
        if ($profile !== '') self::removeTree($profile);
        return $status;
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
