#!/usr/bin/env python3
"""Prints a mail file (.eml) as Python's email package reads it, as one JSON object.

  read_mail.py FILE.eml

Parsed with email.parser.BytesParser(policy=email.policy.default). The object:
  headers       [[name, value], ...] in order, encoded words (RFC 2047) decoded
  raw_headers   [[name, value], ...] as on the wire (folding kept; bytes above 127 appear as
                the Latin-1 characters of the same code)
  content_type, params (content-type parameters), defects (defect class names found in the
  message, its parts and their headers), preamble, epilogue, raw_lines_max (longest line of
  the file in octets, without its CR LF)
  cte, disposition, filename, payload_base64 for a message that is not multipart
  parts         one object per part: content_type, params, cte, disposition, filename,
                payload_base64 (the payload after its transfer encoding is undone, in base64
                so that any bytes survive JSON), raw_lines_max (longest line of the part as on
                the wire, its header included) and, for a multipart part, its own parts
"""

import base64
import json
import sys
from email import policy
from email.parser import BytesParser


def without_surrogates(value):
    """Undecodable bytes (kept as surrogate escapes) as the Latin-1 characters of their code."""
    if isinstance(value, str):
        return "".join(chr(ord(c) - 0xDC00) if "\udc80" <= c <= "\udcff" else c for c in value)
    if isinstance(value, list):
        return [without_surrogates(item) for item in value]
    if isinstance(value, dict):
        return {key: without_surrogates(item) for key, item in value.items()}
    return value


def longest_line(raw):
    return max((len(line) for line in raw.split(b"\r\n")), default=0)


def split_entity(raw):
    """The header and body bytes of a MIME entity."""
    for separator in (b"\r\n\r\n", b"\n\n"):
        head, found, body = raw.partition(separator)
        if found:
            return head, body
    return raw, b""


def raw_parts(raw, boundary):
    """The raw bytes of each part between the boundary lines (RFC 2046, 5.1.1)."""
    if not boundary:
        return []
    _, body = split_entity(raw)
    delimiter = b"--" + boundary.encode("ascii", "surrogateescape")
    parts, current = [], None
    for line in body.split(b"\r\n"):
        if line.startswith(delimiter):
            rest = line[len(delimiter):]
            if rest.rstrip(b" \t") in (b"", b"--"):
                if current is not None:
                    parts.append(b"\r\n".join(current))
                if rest.startswith(b"--"):
                    return parts
                current = []
                continue
        if current is not None:
            current.append(line)
    if current is not None:
        parts.append(b"\r\n".join(current))
    return parts


def header_defects(part):
    names = []
    for name in part.keys():
        for value in part.get_all(name, []):
            names += [type(defect).__name__ for defect in getattr(value, "defects", ())]
    return names


def params_of(part):
    header = part.get("content-type")
    return dict(header.params) if header is not None and hasattr(header, "params") else {}


def text_or_none(value):
    return None if value is None else str(value)


def describe(part, raw, defects):
    defects += [type(defect).__name__ for defect in part.defects] + header_defects(part)
    entry = {
        "content_type": part.get_content_type(),
        "params": params_of(part),
        "cte": text_or_none(part.get("content-transfer-encoding")),
        "disposition": part.get_content_disposition(),
        "filename": part.get_filename(),
        "raw_lines_max": longest_line(raw) if raw is not None else None,
    }
    if part.is_multipart():
        pieces = raw_parts(raw, part.get_boundary()) if raw is not None else []
        children = list(part.iter_parts())
        if len(pieces) != len(children):
            pieces = [None] * len(children)
        entry["parts"] = [describe(child, piece, defects)
                          for child, piece in zip(children, pieces)]
    else:
        payload = part.get_payload(decode=True) or b""
        entry["payload_base64"] = base64.b64encode(payload).decode("ascii")
    return entry


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: read_mail.py FILE.eml")
    with open(sys.argv[1], "rb") as file:
        raw = file.read()
    message = BytesParser(policy=policy.default).parsebytes(raw)
    defects = []
    result = describe(message, raw, defects)
    result.update({
        "headers": [[name, str(value)] for name, value in message.items()],
        "raw_headers": [[name, value] for name, value in message.raw_items()],
        "defects": defects,
        "preamble": message.preamble,
        "epilogue": message.epilogue,
    })
    result.setdefault("parts", [])
    text = json.dumps(without_surrogates(result), ensure_ascii=False) + "\n"
    sys.stdout.buffer.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
