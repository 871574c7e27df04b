#!/usr/bin/python3
"""Writes a minimal OpenDocument chart (what the office opens as a chart document, not as a
spreadsheet) to the path given, whatever its extension.
"""

import sys
import zipfile

MIME = "application/vnd.oasis.opendocument.chart"

CONTENT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
    xmlns:chart="urn:oasis:names:tc:opendocument:xmlns:chart:1.0" office:version="1.2">
  <office:body><office:chart><chart:chart chart:class="chart:bar"/></office:chart></office:body>
</office:document-content>
"""

MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"
    manifest:version="1.2">
  <manifest:file-entry manifest:full-path="/" manifest:media-type="%s"/>
  <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>
""" % MIME

if __name__ == "__main__":
    with zipfile.ZipFile(sys.argv[1], "w") as archive:
        # First and uncompressed, as the format requires.
        archive.writestr(zipfile.ZipInfo("mimetype"), MIME)
        archive.writestr("content.xml", CONTENT, zipfile.ZIP_DEFLATED)
        archive.writestr("META-INF/manifest.xml", MANIFEST, zipfile.ZIP_DEFLATED)
