"""Joins the PDFs of a page printed in parts, for KORVELAN's PDF step (which runs it; see pdf.cpp).

    pdf_parts.py check
    pdf_parts.py count PART.pdf...
    pdf_parts.py join OUTPUT.pdf PART.pdf... -- FOOTERS.pdf...

"check" ends with status 0 when pikepdf can be imported. "count" prints the number of pages of each
PDF, one per line. "join" puts the parts' pages one after the other into OUTPUT.pdf, with the footer
pages laid over them page by page (each footers file holds as many pages as its part, and carries the
page numbers of the joined PDF), and stores each image that several parts embed once: image streams
of the same bytes whose dictionaries say the same, what they refer to (soft masks, colour profiles)
compared by content too. The first part's document information (its title) is kept. Status 2: pikepdf
is not installed; 1: the PDFs could not be read or written (the reason on the error stream).
"""
import hashlib
import sys

try:
    import pikepdf
except ImportError:
    print("pikepdf is not installed (Debian package python3-pikepdf)", file=sys.stderr)
    sys.exit(2)


def content_key(pdf_keys, value):
    """A key equal for objects of equal content, indirect objects compared by what they hold."""
    if isinstance(value, pikepdf.Object) and value.is_indirect:
        at = value.objgen
        if at not in pdf_keys:
            pdf_keys[at] = ("cycle", at)
            pdf_keys[at] = contents(pdf_keys, value)
        return pdf_keys[at]
    return contents(pdf_keys, value)


def contents(pdf_keys, value):
    if isinstance(value, pikepdf.Stream):
        entries = tuple(sorted((str(k), content_key(pdf_keys, v)) for k, v in value.stream_dict.items()
                               if k != "/Length"))
        return ("stream", hashlib.sha256(value.read_raw_bytes()).digest(), entries)
    if isinstance(value, pikepdf.Dictionary):
        return ("dictionary", tuple(sorted((str(k), content_key(pdf_keys, v)) for k, v in value.items())))
    if isinstance(value, pikepdf.Array):
        return ("array", tuple(content_key(pdf_keys, v) for v in value))
    if isinstance(value, pikepdf.Object):
        return ("atom", bytes(value.unparse()))
    return ("atom", repr(value))


def share_images(pdf):
    """Points every page's image at one copy of each image of equal content."""
    keys, kept, forms = {}, {}, set()

    def share(resources):
        if resources is None or "/XObject" not in resources:
            return
        objects = resources.XObject
        for name in list(objects.keys()):
            item = objects[name]
            if not isinstance(item, pikepdf.Stream):
                continue
            if item.get("/Subtype") == "/Image" and item.is_indirect:
                objects[name] = kept.setdefault(content_key(keys, item), item)
            elif item.get("/Subtype") == "/Form" and item.is_indirect and item.objgen not in forms:
                forms.add(item.objgen)
                share(item.get("/Resources"))

    for page in pdf.pages:
        share(page.obj.get("/Resources"))


def join(output, parts, footers):
    joined = pikepdf.open(parts[0])
    opened = []
    for path in parts[1:]:
        part = pikepdf.open(path)
        opened.append(part)
        joined.pages.extend(part.pages)
    footer_pages = []
    for path in footers:
        footer = pikepdf.open(path)
        opened.append(footer)
        footer_pages.extend(footer.pages)
    if len(footer_pages) != len(joined.pages):
        print("%d footer pages for %d pages" % (len(footer_pages), len(joined.pages)), file=sys.stderr)
        return 1
    for page, footer in zip(joined.pages, footer_pages):
        page.add_overlay(footer)
    share_images(joined)
    joined.save(output, object_stream_mode=pikepdf.ObjectStreamMode.generate)
    return 0


def main(args):
    if args[:1] == ["check"]:
        return 0
    if args[:1] == ["count"] and len(args) > 1:
        for path in args[1:]:
            with pikepdf.open(path) as pdf:
                print(len(pdf.pages))
        return 0
    if args[:1] == ["join"] and "--" in args:
        split = args.index("--")
        if split >= 3:
            return join(args[1], args[2:split], args[split + 1:])
    print(__doc__, file=sys.stderr)
    return 1


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (pikepdf.PdfError, OSError) as error:
        print(error, file=sys.stderr)
        sys.exit(1)
