#!/usr/bin/python3
# Checks the SMS-STATUS-REPORT vectors of status_report_test.cpp against an independent
# decoder, python3-gammu (Debian package, in setup.sh's list): prints each vector with what
# that decoder reads from it, to compare with the table by eye when a vector is added.
#   /usr/bin/python3 sms_modem/pdu/status_report_vectors.py
import binascii
import sys

import gammu

VECTORS = [
    "0006D60B911326880736F4111011719551401110117195714000",
    "00062A0B919471113254F6425060708090804250607081908000",
    "0006050B811017214365F7622142011121406221420121004020",
    "079194710167000006FF0C91947111325476622142329595006221520000100041",
    "0006000C91447700091032621020304050006210303040500062",
    "0006070C9194711132547662214201112140622142011102400007000005E8329BFD06",
]

for hex_pdu in VECTORS + sys.argv[1:]:
    try:
        d = gammu.DecodePDU(binascii.unhexlify(hex_pdu), True)
    except gammu.GSMError as e:
        print(hex_pdu, "refused:", e)
        continue
    print(hex_pdu, "MR", d["MessageReference"], "RA", d["Number"], "SMSC", d["SMSC"]["Number"],
          "SCTS", d["DateTime"], "DT", d["SMSCDateTime"], "ST", d["DeliveryStatus"],
          "text", repr(d["Text"]))
