#!/usr/bin/env python3
"""Writes MultiTerm XML as the Glossary Converter makes it: CONCEPTS concepts, each with
English, German and French terms and a description of DESCRIPTION_BYTES that the reader
skips (to reach a realistic document size)."""
import sys


def main() -> None:
    out, concepts, description = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    filler = ("Beschreibung des Begriffs & seiner Verwendung. " * (description // 48 + 1))[:description]
    filler = filler.replace("&", "&amp;")
    with open(out, "w", encoding="utf-8") as xml:
        xml.write('<?xml version="1.0" encoding="UTF-8"?>\n<mtf>\n')
        for n in range(1, concepts + 1):
            xml.write(
                f"<conceptGrp><concept>{n}</concept>"
                f'<descripGrp><descrip type="Definition">{filler}</descrip></descripGrp>'
                f'<languageGrp><language type="English" lang="EN-US"/>'
                f"<termGrp><term>pressure relief valve {n}</term></termGrp>"
                f"<termGrp><term>relief valve {n}</term></termGrp></languageGrp>"
                f'<languageGrp><language type="German" lang="DE-DE"/>'
                f"<termGrp><term>Überdruckventil {n}</term></termGrp></languageGrp>"
                f'<languageGrp><language type="French" lang="FR-FR"/>'
                f"<termGrp><term>soupape de sûreté {n}</term></termGrp></languageGrp>"
                "</conceptGrp>\n"
            )
        xml.write("</mtf>\n")


if __name__ == "__main__":
    main()
