#!/usr/bin/python3
"""ReportLab drawing the symbols of bench_barcode's list export, as the anchor it is compared with.

barcode_reportlab.py [ROWS] draws ROWS rows onto A4 pages of a PDF in memory, each row an
EAN-13 with its digits and a QR Code of the same texts as BM_BarcodeListExport
(bench/barcode_bench.cpp), and prints the rows, the pages and the seconds it took. Run it on one
core (taskset -c N) like the benchmark. Needs python3-reportlab (tools/deps).
"""
import io
import sys
import time

from reportlab.graphics import renderPDF
from reportlab.graphics.barcode import eanbc, qr
from reportlab.graphics.shapes import Drawing
from reportlab.lib.pagesizes import A4
from reportlab.lib.units import cm
from reportlab.pdfgen import canvas


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    start = time.perf_counter()
    out = io.BytesIO()
    page = canvas.Canvas(out, pagesize=A4)
    row_height = 2.4 * cm
    per_page = int((A4[1] - 2 * cm) // row_height)
    pages = 1
    for i in range(rows):
        slot = i % per_page
        if i and slot == 0:
            page.showPage()
            pages += 1
        y = A4[1] - 1 * cm - (slot + 1) * row_height
        order = str(100000 + i)
        page.drawString(1 * cm, y + 1 * cm, "SO-" + order)
        ean = eanbc.Ean13BarcodeWidget("5901234" + order[:5])
        drawing = Drawing(4.8 * cm, 2.2 * cm)
        drawing.add(ean)
        renderPDF.draw(drawing, page, 5 * cm, y)
        code = qr.QrCodeWidget("https://example.com/o/" + order)
        drawing = Drawing(2.2 * cm, 2.2 * cm)
        drawing.add(code)
        renderPDF.draw(drawing, page, 10 * cm, y)
    page.save()
    seconds = time.perf_counter() - start
    print(f"rows={rows} pages={pages} bytes={len(out.getvalue())} seconds={seconds:.3f}")


if __name__ == "__main__":
    main()
