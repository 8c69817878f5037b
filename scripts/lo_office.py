"""A headless LibreOffice of the checking scripts' own, reached through UNO
(outside CI).

The scripts/lo_*.py checks and scripts/edit_oracle.py start one with
Office(work) (its profile in work/profile, on a free local port), open
workbooks hidden with office.open(path), save them as xlsx with
save_xlsx(doc, path) and end it with office.close(). Needs /usr/bin/python3
with python3-uno, and soffice.
"""
import os
import socket
import subprocess
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Office:
    """A headless LibreOffice of our own, reached through UNO."""

    def __init__(self, work):
        self.port = free_port()
        profile = uno.systemPathToFileUrl(os.path.abspath(os.path.join(work, "profile")))
        self.proc = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             "-env:UserInstallation=" + profile,
             "--accept=socket,host=127.0.0.1,port=%d;urp;" % self.port],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        url = "uno:socket,host=127.0.0.1,port=%d;urp;StarOffice.ComponentContext" % self.port
        for _ in range(360):
            try:
                ctx = resolver.resolve(url)
                break
            except Exception:
                time.sleep(0.5)
        else:
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("LibreOffice did not answer")
        self.desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)

    def open(self, path):
        return self.desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0,
                                                 (prop("Hidden", True),))

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def save_xlsx(doc, path):
    doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(path)), (prop("FilterName", "Calc MS Excel 2007 XML"),))
