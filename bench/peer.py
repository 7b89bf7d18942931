"""The other readers that scripts/bench runs beside the adapter, one task per process.

Usage: python3 peer.py TASK FILE, where TASK is
  feedparser-feed  feedparser.parse of the document, then the text of each entry's content;
  lxml-feed        lxml's XML parse, then for each item or entry its link, title and the text
                   of its longest content element, that content parsed as HTML and flattened;
  lxml-page        lxml's HTML parse of the page, then its text.
Each task collapses the whitespace of the texts it takes, as the adapter does.
"""
import sys


def words(text):
    return " ".join(text.split())


def feedparser_feed(data):
    import feedparser

    parsed = feedparser.parse(data)
    total = 0
    for entry in parsed.entries:
        texts = [c.get("value", "") for c in entry.get("content", [])]
        texts.append(entry.get("summary", ""))
        total += len(words(max(texts, key=len)))
    return len(parsed.entries), total


CONTENT = ("{*}encoded", "{*}content", "{*}description", "{*}summary")


def lxml_feed(data):
    from lxml import etree, html

    parser = etree.XMLParser(recover=True, huge_tree=True, resolve_entities=False)
    root = etree.fromstring(data, parser)
    count = total = 0
    for item in root.iter("{*}item", "{*}entry"):
        link = item.find("{*}link")
        if link is not None:
            link.get("href") or link.text
        title = item.find("{*}title")
        if title is not None:
            words(title.text or "")
        longest = ""
        for name in CONTENT:
            element = item.find(name)
            if element is not None and element.text and len(element.text) > len(longest):
                longest = element.text
        if longest.strip():
            total += len(words(html.fromstring(longest).text_content()))
        count += 1
    return count, total


def lxml_page(data):
    from lxml import html

    document = html.document_fromstring(data)
    return 1, len(words(document.text_content()))


TASKS = {"feedparser-feed": feedparser_feed, "lxml-feed": lxml_feed, "lxml-page": lxml_page}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in TASKS:
        sys.exit(__doc__)
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    items, text = TASKS[sys.argv[1]](data)
    print(f"items {items} text {text}")


if __name__ == "__main__":
    main()
