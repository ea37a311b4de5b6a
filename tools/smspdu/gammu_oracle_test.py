#!/usr/bin/python3
"""Checks the PDU codec against python3-gammu, an independent implementation.

  gammu_oracle_test.py PATH-TO-SMSPDU

Both directions over one table of texts: gammu decodes the SMS-SUBMIT PDUs that
`smspdu encode` writes, and `smspdu decode` reads the SMS-SUBMIT and SMS-DELIVER PDUs
that gammu encodes. Where gammu itself is wrong, the comparison works around it
(see the notes at each place) instead of expecting its mistakes from us.
Run with the system interpreter (/usr/bin/python3), where the Debian module lives.
"""

import datetime
import json
import subprocess
import sys

import gammu

NUMBER = "+491711234567"
VALIDITY_MINUTES = 1440  # TP-VP 167
REFERENCE = 42

GSM_BASIC = set(
    "@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
    "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà"
)
GSM_EXTENSION = set("\f^{}\\[~]|€")


def long_text(length):
    words = "The quick brown fox jumps over the lazy dog; {braces} [and] €uro 100% "
    return (words * (length // len(words) + 1))[:length]


TEXTS = [
    ("plain GSM 7-bit", "Hello world, plain GSM text: @ 100% $5 & #1 (ok?) 'quoted' \"too\""),
    ("every extension character", "^{}\\[~]|€\f end"),
    ("Latin-1 accents in the GSM table", "àéèìòù ÄÖÜ äöü ß Ñ ñ Ç ¿¡ £¥§ Øø Åå Ææ É"),
    ("Latin-1 accents outside the GSM table", "Français: ç ê ô û â; Español: á í ó ú"),
    ("Cyrillic", "Привет, как дела? Съешь же ещё этих мягких булок."),
    ("Chinese", "你好，世界。这是一条短信测试。"),
    ("emoji", "Hi 😀 👍🏽 🇩🇪 done"),
    ("exactly 160 GSM characters", "x" * 160),
    ("161 GSM characters", "y" * 161),
    ("exactly 70 UCS2 characters", "Ж" * 70),
    ("71 UCS2 characters", "Ж" * 71),
    ("emoji across the part boundary", "Ж" * 66 + "😀" + "Ж" * 5),
    ("escape across the part boundary", "a" * 152 + "€" + "b" * 10),
    ("1000 characters", long_text(1000)),
    ("1000 UCS2 characters", ("Жук ест 😀 " * 100)[:1000]),
]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def is_gsm7(text):
    return all(c in GSM_BASIC or c in GSM_EXTENSION for c in text)


def gammu_part_text(text):
    """The real text of one part as gammu decodes it.

    gammu counts TP-UDL septets as characters, so an extension character (two septets)
    leaves one stray character per escape at the end of its text (often a NUL, sometimes
    other garbage). The real text is the prefix whose length plus its extension
    characters equals gammu's length.
    """
    for k in range(len(text) + 1):
        prefix = text[:k]
        if k + sum(c in GSM_EXTENSION for c in prefix) >= len(text):
            return prefix
    return text


def smspdu(*args):
    result = subprocess.run([SMSPDU, *args], capture_output=True, text=True, timeout=30)
    return result.returncode, result.stdout, result.stderr


def our_submit_decoded_by_gammu(name, text):
    code, out, err = smspdu("encode", "--to", NUMBER, "--text", text,
                            "--validity", str(VALIDITY_MINUTES), "--reference", str(REFERENCE))
    check(code == 0, f"{name}: smspdu encode failed: {err}")
    lines = out.split()
    coding = "Default_No_Compression" if is_gsm7(text) else "Unicode_No_Compression"
    joined = ""
    for i, line in enumerate(lines):
        # DecodePDU takes bytes, not hex; SMSC=True because our PDUs start with the SMSC field.
        sms = gammu.DecodePDU(bytes.fromhex(line), SMSC=True)
        where = f"{name}: part {i + 1}/{len(lines)}"
        check(sms["Type"] == "Submit", f"{where}: type {sms['Type']}")
        check(sms["Number"] == NUMBER, f"{where}: number {sms['Number']!r}")
        check(sms["Coding"] == coding, f"{where}: coding {sms['Coding']}, expected {coding}")
        check(sms["SMSC"]["Number"] == "", f"{where}: SMSC {sms['SMSC']['Number']!r}")
        check(sms["SMSC"]["Validity"] == "1440M", f"{where}: validity {sms['SMSC']['Validity']}")
        udh = sms["UDH"]
        if len(lines) == 1:
            check(udh["Type"] == "NoUDH", f"{where}: unexpected UDH {udh['Type']}")
        else:
            check(udh["Type"] == "ConcatenatedMessages", f"{where}: UDH {udh['Type']}")
            check(udh["ID8bit"] == REFERENCE, f"{where}: reference {udh['ID8bit']}")
            check(udh["PartNumber"] == i + 1, f"{where}: part number {udh['PartNumber']}")
            check(udh["AllParts"] == len(lines), f"{where}: parts {udh['AllParts']}")
        part = sms["Text"]
        joined += gammu_part_text(part) if coding == "Default_No_Compression" else part
    check(joined == text, f"{name}: gammu reads back {joined!r}, sent {text!r}")
    return len(lines)


def gammu_parts(text):
    # ConcatenatedAutoTextLong is the entry that switches to UCS2 when it must.
    return gammu.EncodeSMS({"Class": -1, "Entries": [
        {"ID": "ConcatenatedAutoTextLong", "Buffer": text}]})


def decode_with_smspdu(where, pdu_bytes):
    code, out, err = smspdu("decode", pdu_bytes.hex())
    check(code == 0, f"{where}: smspdu decode failed: {err}")
    return json.loads(out) if code == 0 else None


def check_udh(where, decoded, gammu_udh, parts, index):
    if parts == 1:
        check(decoded["udh"] is None, f"{where}: unexpected UDH {decoded['udh']}")
        return
    check(decoded["udh"] is not None, f"{where}: no UDH")
    if decoded["udh"] is None:
        return
    # gammu picks a random reference: compare with what it chose.
    check(decoded["udh"]["reference"] == gammu_udh["ID8bit"],
          f"{where}: reference {decoded['udh']['reference']} vs {gammu_udh['ID8bit']}")
    check(decoded["udh"]["part"] == index + 1, f"{where}: part {decoded['udh']['part']}")
    check(decoded["udh"]["parts"] == parts, f"{where}: parts {decoded['udh']['parts']}")


def gammu_submit_decoded_by_us(name, text):
    messages = gammu_parts(text)
    joined = ""
    for i, sms in enumerate(messages):
        where = f"{name}: gammu part {i + 1}/{len(messages)}"
        sms["Number"] = NUMBER
        sms["SMSC"] = {"Location": 0, "Number": "", "Validity": "Max"}
        # gammu writes an empty SMSC as 0181 and always a relative validity ("Max" = FF).
        decoded = decode_with_smspdu(where, gammu.EncodePDU(sms))
        if decoded is None:
            continue
        check(decoded["type"] == "submit", f"{where}: type {decoded['type']}")
        check(decoded["number"] == NUMBER, f"{where}: number {decoded['number']!r}")
        check(decoded["smsc"] == "", f"{where}: smsc {decoded['smsc']!r}")
        check(decoded["validity"] == 63 * 7 * 24 * 60, f"{where}: validity {decoded['validity']}")
        expected_coding = "gsm7" if sms["Coding"] == "Default_No_Compression" else "ucs2"
        check(decoded["coding"] == expected_coding, f"{where}: coding {decoded['coding']}")
        check_udh(where, decoded, sms["UDH"], len(messages), i)
        joined += decoded["text"]
    check(joined == text, f"{name}: we read {joined!r} from gammu's PDUs, it sent {text!r}")


SENDERS = ["+491711234567", "01711234567", "Tolvo Bank"]


def gammu_deliver_decoded_by_us(name, text):
    sent = datetime.datetime(2024, 5, 6, 7, 8, 9)
    for sender in SENDERS:
        messages = gammu_parts(text)
        joined = ""
        for i, sms in enumerate(messages):
            where = f"{name}: DELIVER from {sender} part {i + 1}/{len(messages)}"
            sms.update(Type="Deliver", Number=sender, DateTime=sent)
            sms["SMSC"] = {"Location": 0, "Number": "+4912345", "Validity": "NA"}
            decoded = decode_with_smspdu(where, gammu.EncodePDU(sms, Layout="Deliver"))
            if decoded is None:
                continue
            check(decoded["type"] == "deliver", f"{where}: type {decoded['type']}")
            check(decoded["number"] == sender, f"{where}: number {decoded['number']!r}")
            check(decoded["smsc"] == "+4912345", f"{where}: smsc {decoded['smsc']!r}")
            check(decoded["timestamp"] == "2024-05-06 07:08:09",
                  f"{where}: timestamp {decoded['timestamp']}")
            check_udh(where, decoded, sms["UDH"], len(messages), i)
            joined += decoded["text"]
        check(joined == text, f"{where}: we read {joined!r}, gammu sent {text!r}")


def main():
    for name, text in TEXTS:
        try:
            parts = our_submit_decoded_by_gammu(name, text)
            gammu_submit_decoded_by_us(name, text)
            gammu_deliver_decoded_by_us(name, text)
        except (KeyError, ValueError, TypeError, gammu.GSMError) as error:
            check(False, f"{name}: {type(error).__name__}: {error}")
            continue
        print(f"checked: {name} ({len(text)} characters, {parts} part(s))")
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: gammu_oracle_test.py PATH-TO-SMSPDU")
    SMSPDU = sys.argv[1]
    sys.exit(main())
