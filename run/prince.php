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
// size of a large page, and the HTML and text reports are the accessible form of a report. Its time
// and memory grow faster than the page, so a page larger than a part (PART_BYTES) is printed in parts
// (see partsOf): the page is cut before motif blocks into parts of about that size, each a complete
// page with the page's head, the parts are printed side by side without their page footers and
// joined in order with qpdf, the footers ("Page N of M") are printed as pages of their own for each
// part and laid over the joined pages, and the images that several parts embed are stored once
// (pikepdf). If any of that fails no PDF is made, and the message on the PDF names the part. The page
// itself is never changed.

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

    // A page of more bytes than this is printed in parts of about this size. The tests take smaller
    // parts by defining KORVELAN_PDF_PART_BYTES before they require this file.
    const PART_BYTES = 1500000;
    // What one Chromium printing a results page takes in memory at most (its processes' proportional
    // set sizes together), measured: about this much, and so many bytes for each byte of the page.
    const CONVERTER_BASE_BYTES = 536870912;
    const CONVERTER_BYTES_PER_PAGE_BYTE = 180;
    // Each converter of a part, and each qpdf or pikepdf step, is stopped after this many seconds and
    // so many for each started MiB of what it works on; the program's own limit for the page is longer.
    const STEP_LIMIT_SECONDS = 600;
    const STEP_LIMIT_PER_MIB = 60;
    // Where a page of the run may be cut: before the table that begins a motif block, the one table
    // with a first column of 170 pixels. Its opening tag is kept in group 1.
    const MOTIF_BLOCK = "/\n(<table[^\n]*>)\n<col width= '170'>\n/";
    // A part's own page footers are blanked (the footer pages laid over the joined parts number them).
    const NO_MARGIN_BOXES = "<style>@page { @top-left-corner { content: none } @top-left { content: none }
@top-center { content: none } @top-right { content: none } @top-right-corner { content: none }
@bottom-left-corner { content: none } @bottom-left { content: none } @bottom-center { content: none }
@bottom-right { content: none } @bottom-right-corner { content: none } @left-top { content: none }
@left-middle { content: none } @left-bottom { content: none } @right-top { content: none }
@right-middle { content: none } @right-bottom { content: none } }</style>\n";

    // Converts the page at $xmlPath to the same path with the extension ".pdf". True only when the
    // converter ended with status 0 and left a non-empty PDF; $msgs receives the conversion's
    // messages either way. A converter that fails may leave a PDF cut short (Chromium on a full
    // disk ends with status 3): that file is removed, never put under the PDF's name. A page printed
    // in parts gives a PDF only when every part, the joining and the storing of images went well.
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
                $plan = $this->isPrince() ? NULL : self::partsOf($xmlPath, self::partBytes());
                $missing = $plan === NULL ? '' : self::missingPartTool();
                if ($missing !== '') {
                    $msgs[] = array('wrn', $xmlPath, $missing . ': the page is printed whole, which takes '
                        . 'much longer and more memory');
                    $plan = NULL;
                }
                if ($plan !== NULL) {
                    $failure = $this->convertInParts($plan, $folder, $printed, $msgs);
                    clearstatcache();
                    $size = is_file($printed) && !is_link($printed) ? filesize($printed) : -1;
                    if ($failure === '' && $size <= 0) $failure = 'the joined PDF is empty or missing';
                    if ($failure === '') {
                        $ok = @rename($printed, $pdfPath);
                        if (!$ok) $msgs[] = array('err', $pdfPath, 'the PDF could not be put under its name');
                    } else {
                        $msgs[] = array('err', $pdfPath, $failure);
                    }
                } else {
                    $status = $this->runConverter($xmlPath, $printed, $msgs);
                    $ok = self::takeWhole($status, $printed, $pdfPath, $msgs);
                }
                self::removeTree($folder);
            }
            // A PDF left from an earlier attempt must not pass for this one.
            if (!$ok && (file_exists($pdfPath) || is_link($pdfPath))) @unlink($pdfPath);
        }
        $this->appendToLog($xmlPath, $pdfPath, $msgs, $ok);
        return $ok;
    }

    // Puts the PDF a converter printed at $printed under its name $pdfPath when the converter ended
    // with status 0 and left a non-empty file; otherwise says why there is none.
    private static function takeWhole($status, $printed, $pdfPath, &$msgs)
    {
        clearstatcache();
        $size = is_file($printed) && !is_link($printed) ? filesize($printed) : -1;
        if ($status === 0 && $size > 0) {
            if (@rename($printed, $pdfPath)) return TRUE;
            $msgs[] = array('err', $pdfPath, 'the PDF could not be put under its name');
        } else {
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

    private static function partBytes()
    {
        if (defined('KORVELAN_PDF_PART_BYTES') && (int)KORVELAN_PDF_PART_BYTES > 0) {
            return (int)KORVELAN_PDF_PART_BYTES;
        }
        return self::PART_BYTES;
    }

    // How the page at $page is cut, or NULL when it is printed whole: it is no larger than a part,
    // has no body, or has no motif block to cut before. Parts are about equal, each ending before
    // the motif block nearest to its share of the page. The plan holds the page's text, its head
    // (up to the body's tag), and for each part its first and last byte and the boxes (div elements)
    // open where it begins and where it ends, as their opening tags: a part closes those open at its
    // end, and the next one opens them again.
    private static function partsOf($page, $partBytes)
    {
        $size = @filesize($page);
        if ($size === FALSE || $size <= $partBytes) return NULL;
        $text = @file_get_contents($page);
        if ($text === FALSE) return NULL;
        $size = strlen($text);
        if (!preg_match('/<body\b[^>]*>\n?/i', $text, $body, PREG_OFFSET_CAPTURE)) return NULL;
        $bodyStart = $body[0][1] + strlen($body[0][0]);
        preg_match_all(self::MOTIF_BLOCK, $text, $blocks, PREG_OFFSET_CAPTURE, $bodyStart);
        $cuts = array();
        $count = (int)ceil($size / $partBytes);
        $candidates = $blocks[1];
        $next = 0;
        for ($k = 1; $k < $count; ++$k) {
            $ideal = $k * $size / $count;
            $best = -1;
            for (; $next < count($candidates); ++$next) {
                $at = $candidates[$next][1];
                if ($at <= $bodyStart || ($cuts !== array() && $at <= end($cuts))) continue;
                if ($best >= 0 && abs($at - $ideal) >= abs($best - $ideal)) break;
                $best = $at;
            }
            if ($best >= 0 && ($cuts === array() || $best > end($cuts))) $cuts[] = $best;
        }
        if ($cuts === array()) return NULL;

        // The boxes open at each cut.
        preg_match_all('/<div\b[^>]*>|<\/div\s*>/i', $text, $tags, PREG_OFFSET_CAPTURE, $bodyStart);
        $open = array();
        $openAt = array();
        $tag = 0;
        foreach ($cuts as $cut) {
            for (; $tag < count($tags[0]) && $tags[0][$tag][1] < $cut; ++$tag) {
                if ($tags[0][$tag][0][1] === '/') {
                    array_pop($open);  // a closing tag with no box open is passed over, as browsers do
                } else {
                    $open[] = $tags[0][$tag][0];
                }
            }
            $openAt[] = $open;
        }
        $parts = array();
        $bounds = array_merge(array($bodyStart), $cuts, array($size));
        for ($i = 0; $i + 1 < count($bounds); ++$i) {
            $parts[] = array(
                'from' => $bounds[$i],
                'to' => $bounds[$i + 1],
                'opens' => $i === 0 ? array() : $openAt[$i - 1],
                'closes' => $i + 2 < count($bounds) ? count($openAt[$i]) : 0,
                'last' => $i + 2 === count($bounds),
            );
        }
        return array('text' => $text, 'head' => substr($text, 0, $bodyStart), 'parts' => $parts);
    }

    // The tool that printing in parts needs and does not find, as the Debian package to install;
    // '' when all are there.
    private static function missingPartTool()
    {
        if (self::findOnPath('qpdf') === '') return 'qpdf is not installed (Debian package qpdf)';
        $python = self::python();
        $status = -1;
        $out = array();
        if ($python !== '') exec(escapeshellarg($python) . " -c 'import pikepdf' 2>/dev/null", $out, $status);
        return $status === 0 ? '' : 'pikepdf for python3 is not installed (Debian package python3-pikepdf)';
    }

    // Debian's python3, where python3-pikepdf is installed, before any other on the search path.
    private static function python()
    {
        return is_file('/usr/bin/python3') && is_executable('/usr/bin/python3') ? '/usr/bin/python3'
            : self::findOnPath('python3');
    }

    // The page's head with $style added at the end of its head element (or after it, for a page
    // whose head is not closed).
    private static function headWith($head, $style)
    {
        $end = strripos($head, '</head>');
        if ($end === FALSE) {
            $body = strripos($head, '<body');
            return $body === FALSE ? $head . $style : substr($head, 0, $body) . $style . substr($head, $body);
        }
        return substr($head, 0, $end) . $style . substr($head, $end);
    }

    // Writes each part of $plan as a page of its own in $folder and prints them side by side, then
    // the footer pages, joins, lays the footers over and stores shared images once, leaving the PDF
    // at $printed. Returns '' when all went well, otherwise why there is no PDF.
    private function convertInParts($plan, $folder, $printed, &$msgs)
    {
        $count = count($plan['parts']);
        // The parts lie in the private folder, one below the page: the images they show by paths
        // relative to the page are found from the page's folder.
        $pageFolder = self::fileUrl(dirname($folder)) . '/';
        $base = '<base href="' . htmlspecialchars($pageFolder, ENT_QUOTES) . "\">\n";
        $head = self::headWith($plan['head'], $base . self::NO_MARGIN_BOXES);
        $jobs = array();
        $largest = 0;
        foreach ($plan['parts'] as $i => $part) {
            $name = $folder . '/part-' . ($i + 1);
            $html = $head;
            foreach ($part['opens'] as $box) $html .= $box . "\n";
            $html .= substr($plan['text'], $part['from'], $part['to'] - $part['from']);
            $html .= str_repeat("</div>\n", $part['closes']);
            if (!$part['last']) $html .= "</body>\n</html>\n";
            if (@file_put_contents($name . '.html', $html) !== strlen($html)) {
                return 'part ' . ($i + 1) . ' of ' . $count
                    . ': it could not be written in the private folder';
            }
            $largest = max($largest, strlen($html));
            $jobs[] = $this->printJob($name, 'part ' . ($i + 1) . ' of ' . $count, strlen($html));
        }
        $pageHead = $plan['head'];
        unset($plan);  // the page's text is not needed any more
        $failure = self::runSideBySide($jobs, self::converterSlots($largest), $msgs);
        if ($failure !== '') return $failure;

        // The footer pages: for each part as many pages as it printed, numbered on from the pages
        // before it, with the total written in.
        $pageCounts = array();
        foreach ($jobs as $job) {
            $pages = self::pageCount($job['pdf'], $msgs);
            if ($pages <= 0) return $job['label'] . ': qpdf could not count its pages';
            $pageCounts[] = $pages;
        }
        $total = array_sum($pageCounts);
        $footerHead = str_replace('counter(pages)', "'" . $total . "'", $pageHead);
        $footers = array();
        $first = 1;
        foreach ($pageCounts as $i => $pages) {
            $name = $folder . '/footer-' . ($i + 1);
            $label = 'part ' . ($i + 1) . ' of ' . $count . "'s page numbers";
            $numbering = '<style>@page :first { counter-set: page ' . $first . " }</style>\n";
            $html = self::headWith($footerHead, $numbering)
                . str_repeat("<div style='break-before: page; height: 1px'></div>\n", $pages)
                . "</body>\n</html>\n";
            if (@file_put_contents($name . '.html', $html) !== strlen($html)) {
                return $label . ': they could not be written in the private folder';
            }
            $footers[] = $this->printJob($name, $label, strlen($html));
            $first += $pages;
        }
        $failure = self::runSideBySide($footers, self::converterSlots(0), $msgs);
        if ($failure !== '') return $failure;
        foreach ($footers as $i => $footer) {
            if (self::pageCount($footer['pdf'], $msgs) !== $pageCounts[$i]) {
                return $footer['label'] . ': not one footer page for each page of the part';
            }
        }
        return self::joinParts($jobs, $footers, $folder, $printed, $msgs);
    }

    // A job printing $name.html to $name.pdf, said in messages as $label.
    private function printJob($name, $label, $bytes)
    {
        $profile = $name . '-profile';
        @mkdir($profile, 0700);
        return array(
            'label' => $label,
            'pdf' => $name . '.pdf',
            'console' => $name . '.console',
            'command' => $this->chromiumCommand($name . '.html', $name . '.pdf', $profile),
            'limit' => self::limitFor($bytes),
            'converter' => TRUE,
        );
    }

    private static function limitFor($bytes)
    {
        return self::STEP_LIMIT_SECONDS + self::STEP_LIMIT_PER_MIB * (int)ceil($bytes / 1048576);
    }

    // How many converters may print at once: no more than processors, nor than the memory now
    // available holds converters of pages of $pageBytes.
    private static function converterSlots($pageBytes)
    {
        $slots = self::processors();
        $available = self::availableMemory();
        if ($available > 0) {
            $cost = self::CONVERTER_BASE_BYTES + self::CONVERTER_BYTES_PER_PAGE_BYTE * $pageBytes;
            $slots = min($slots, (int)floor($available / $cost));
        }
        return max(1, $slots);
    }

    private static function processors()
    {
        $nproc = self::findOnPath('nproc');
        if ($nproc !== '') {
            $out = array();
            $status = -1;
            exec(escapeshellarg($nproc) . ' 2>/dev/null', $out, $status);
            if ($status === 0 && isset($out[0]) && (int)$out[0] > 0) return (int)$out[0];
        }
        $info = @file_get_contents('/proc/cpuinfo');
        $found = $info === FALSE ? 0 : preg_match_all('/^processor\s*:/m', $info);
        return max(1, (int)$found);
    }

    // MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read.
    private static function availableMemory()
    {
        $info = @file_get_contents('/proc/meminfo');
        if ($info !== FALSE && preg_match('/^MemAvailable:\s*(\d+) kB/m', $info, $m)) {
            return (int)$m[1] * 1024;
        }
        return 0;
    }

    // Runs $jobs, at most $slots at once, in their order. Returns '' when every one ended with status
    // 0 (and a converter's with a non-empty PDF); otherwise, once the running ones are stopped, why
    // the first that failed failed, named by its label. Each job's console lines become messages.
    private static function runSideBySide($jobs, $slots, &$msgs)
    {
        $running = array();
        $failure = '';
        $next = 0;
        while ($failure === '' && ($next < count($jobs) || $running !== array())) {
            while ($failure === '' && $next < count($jobs) && count($running) < $slots) {
                $process = self::startJob($jobs[$next]);
                if ($process === FALSE) {
                    $failure = $jobs[$next]['label'] . ': it could not be started';
                    break;
                }
                $running[$next] = array('process' => $process, 'deadline' => time() + $jobs[$next]['limit']);
                ++$next;
            }
            if ($failure !== '') break;
            usleep(20000);
            foreach ($running as $i => $run) {
                $state = proc_get_status($run['process']);
                if ($state['running'] && time() <= $run['deadline']) continue;
                $timedOut = $state['running'];
                if ($timedOut) self::stop($run['process']);
                else proc_close($run['process']);
                unset($running[$i]);
                self::addConsole($jobs[$i], $msgs);
                $why = $timedOut ? 'it was stopped after ' . $jobs[$i]['limit'] . ' s, its time limit'
                    : self::whyJobFailed($jobs[$i], $state['exitcode']);
                if ($why !== '' && $failure === '') $failure = $jobs[$i]['label'] . ': ' . $why;
            }
        }
        foreach ($running as $i => $run) self::stop($run['process']);
        return $failure;
    }

    private static function startJob($job)
    {
        $pipes = array();
        return @proc_open($job['command'],
            array(0 => array('file', '/dev/null', 'r'), 1 => array('file', $job['console'], 'w'),
                  2 => array('redirect', 1)),
            $pipes);
    }

    // Stops a job with everything it started (its supervisor kills its whole process group) and
    // waits for it.
    private static function stop($process)
    {
        proc_terminate($process, 15);
        $waited = 0;
        while (proc_get_status($process)['running'] && $waited < 500) {
            usleep(10000);
            ++$waited;
        }
        if (proc_get_status($process)['running']) proc_terminate($process, 9);
        proc_close($process);
    }

    // '' when a job that ended with $status did its work, otherwise why not.
    private static function whyJobFailed($job, $status)
    {
        if (!$job['converter']) {
            // qpdf ends with status 3 when it did its work but warned.
            $done = $status === 0 || ($status === 3 && $job['tool'] === 'qpdf');
            return $done ? '' : $job['tool'] . ' ended with exit status ' . $status;
        }
        clearstatcache();
        $size = is_file($job['pdf']) && !is_link($job['pdf']) ? filesize($job['pdf']) : -1;
        return $status === 0 && $size > 0 ? '' : self::whyNoPdf($status, $size);
    }

    private static function addConsole($job, &$msgs)
    {
        $lines = @file($job['console'], FILE_IGNORE_NEW_LINES);
        if ($lines === FALSE) return;
        foreach ($lines as $line) {
            $message = self::messageOf($line);
            if ($message !== NULL) $msgs[] = $message;
        }
    }

    // The number of pages of the PDF at $pdf as qpdf counts them; 0 when it cannot.
    private static function pageCount($pdf, &$msgs)
    {
        $qpdf = self::findOnPath('qpdf');
        if ($qpdf === '') return 0;
        $out = array();
        $status = -1;
        exec(escapeshellarg($qpdf) . ' --show-npages ' . escapeshellarg($pdf) . ' 2>&1', $out, $status);
        if (($status === 0 || $status === 3) && isset($out[0]) && ctype_digit(trim(end($out)))) {
            return (int)trim(end($out));
        }
        foreach ($out as $line) $msgs[] = array('inf', '', $line);
        return 0;
    }

    // Joins the parts' PDFs in order with the footer pages laid over them (qpdf), then stores each
    // image that several parts embed once (pikepdf), into $printed.
    private static function joinParts($parts, $footers, $folder, $printed, &$msgs)
    {
        $count = count($parts);
        $qpdf = self::findOnPath('qpdf');
        if ($qpdf === '') return 'the parts could not be joined: qpdf is not installed (Debian package qpdf)';
        $python = self::python();
        $bytes = 0;
        foreach ($parts as $part) $bytes += filesize($part['pdf']);
        $footerPages = $folder . '/footers.pdf';
        $joined = $folder . '/joined.pdf';
        $command = escapeshellarg($qpdf) . ' --empty --pages';
        foreach ($footers as $footer) $command .= ' ' . escapeshellarg($footer['pdf']);
        $steps = array(self::toolJob($command . ' -- ' . escapeshellarg($footerPages), 'qpdf',
            'the parts could not be joined', $folder . '/footers', $bytes));
        // The first part is the main input, so that the joined PDF keeps the page's document
        // information (its title) and viewer preferences, which an empty main input would drop.
        $command = escapeshellarg($qpdf) . ' ' . escapeshellarg($parts[0]['pdf']) . ' --pages';
        foreach ($parts as $part) $command .= ' ' . escapeshellarg($part['pdf']);
        $command .= ' -- --overlay ' . escapeshellarg($footerPages) . ' -- ' . escapeshellarg($joined);
        $steps[] = self::toolJob($command, 'qpdf', 'the parts could not be joined', $folder . '/joined',
            $bytes);
        $steps[] = self::toolJob(escapeshellarg($python) . ' -c ' . escapeshellarg(self::SHARE_IMAGES) . ' '
            . escapeshellarg($joined) . ' ' . escapeshellarg($printed), 'python3 with pikepdf',
            'the images of the parts could not be stored once', $folder . '/shared', $bytes);
        return self::runSideBySide($steps, 1, $msgs);
    }

    private static function toolJob($command, $tool, $label, $name, $bytes)
    {
        return array(
            'label' => $label,
            'tool' => $tool,
            'console' => $name . '.console',
            'command' => 'exec ' . self::ownGroupDyingWithThisProcess() . $command,
            'limit' => self::limitFor($bytes),
            'converter' => FALSE,
        );
    }

    // Stores each image that several pages embed once: image streams of the same bytes whose
    // dictionaries say the same, what they refer to (soft masks, colour profiles) compared by content
    // too. Through pikepdf (qpdf), whose writer keeps only what the pages still use. Status 2: pikepdf
    // is not installed.
    const SHARE_IMAGES = <<<'PY'
import hashlib, sys
try:
    import pikepdf
except ImportError:
    print("pikepdf is not installed (Debian package python3-pikepdf)")
    sys.exit(2)
source, target = sys.argv[1], sys.argv[2]
pdf = pikepdf.open(source)
keys = {}
def key(value):
    if isinstance(value, pikepdf.Object) and value.is_indirect:
        at = value.objgen
        if at not in keys:
            keys[at] = ("cycle", at)
            keys[at] = contents(value)
        return keys[at]
    return contents(value)
def contents(value):
    if isinstance(value, pikepdf.Stream):
        entries = tuple(sorted((str(k), key(v)) for k, v in value.stream_dict.items() if k != "/Length"))
        return ("stream", hashlib.sha256(value.read_raw_bytes()).digest(), entries)
    if isinstance(value, pikepdf.Dictionary):
        return ("dictionary", tuple(sorted((str(k), key(v)) for k, v in value.items())))
    if isinstance(value, pikepdf.Array):
        return ("array", tuple(key(v) for v in value))
    if isinstance(value, pikepdf.Object):
        return ("atom", bytes(value.unparse()))
    return ("atom", repr(value))
kept = {}
def canonical(image):
    return kept.setdefault(key(image), image) if image.is_indirect else image
forms = set()
def share(resources):
    if resources is None or "/XObject" not in resources:
        return
    objects = resources.XObject
    for name in list(objects.keys()):
        item = objects[name]
        if not isinstance(item, pikepdf.Stream):
            continue
        if item.get("/Subtype") == "/Image":
            objects[name] = canonical(item)
        elif item.get("/Subtype") == "/Form" and item.is_indirect and item.objgen not in forms:
            forms.add(item.objgen)
            share(item.get("/Resources"))
for page in pdf.pages:
    share(page.obj.get("/Resources"))
pdf.save(target, object_stream_mode=pikepdf.ObjectStreamMode.generate)
PY;

    // Runs the converter on the page, printing to $pdfPath, and adds its console lines to $msgs;
    // returns its exit status.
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

    // The shell command of a converter of a part, in a process group of its own (so that it can be
    // stopped alone).
    private function chromiumCommand($page, $pdfPath, $profile)
    {
        $command = 'exec ' . self::ownGroupDyingWithThisProcess() . escapeshellarg($this->converter);
        foreach ($this->chromiumArguments($page, $pdfPath, $profile) as $argument) {
            $command .= ' ' . escapeshellarg($argument);
        }
        return $command;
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

    // The words in front of a command run side by side with others: it runs in a session and so a
    // process group of its own, under a shell that kills that whole group when it gets TERM, from this
    // interpreter stopping it or dying. Without setsid and setpriv (util-linux) only the command is
    // stopped.
    private static function ownGroupDyingWithThisProcess()
    {
        $setsid = self::findOnPath('setsid');
        $setpriv = self::findOnPath('setpriv');
        if ($setsid === '' || $setpriv === '') return '';
        return escapeshellarg($setsid) . ' ' . escapeshellarg($setpriv) . ' --pdeathsig TERM -- /bin/sh -c '
            . escapeshellarg('trap \'kill -9 0\' TERM; "$@" & wait $!') . ' sh ';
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
