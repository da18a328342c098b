// A /proc tree as the process lookups read it: per entry a folder with an
// "exe" link and a "comm" file. The input describes the tree, one entry per
// line: folder name, tab, link target, tab, comm bytes (a missing field leaves
// that file out).
#include "FuzzSupport.h"

#include "systems/linux/ProcFs.h"

#include <QDir>
#include <QFile>

FUZZ_INIT()

namespace {

bool plainName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0') &&
           name.size() < 200;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString root = Fuzz::appDir() + QStringLiteral("/proc");
    QDir(root).removeRecursively();
    QDir().mkpath(root);

    const QList<QByteArray> lines = Fuzz::bytes(data, size).split('\n');
    for (int i = 0; i < lines.size() && i < 64; ++i) {
        const QList<QByteArray> fields = lines.at(i).split('\t');
        const QByteArray name = fields.value(0);
        if (!plainName(name))
            continue;
        const QString dir = root + QLatin1Char('/') + QFile::decodeName(name);
        QDir().mkpath(dir);
        const QByteArray target = fields.value(1);
        if (fields.size() > 1 && !target.isEmpty() && !target.contains('\0'))
            QFile::link(QFile::decodeName(target), dir + QStringLiteral("/exe"));
        if (fields.size() > 2) {
            QFile comm(dir + QStringLiteral("/comm"));
            if (comm.open(QIODevice::WriteOnly))
                comm.write(fields.at(2));
        }
    }

    const QList<ProcFs::Process> processes = ProcFs::processes(root);
    for (int i = 0; i < processes.size(); ++i) {
        const ProcFs::Process& p = processes.at(i);
        FUZZ_CHECK(p.pid > 0 && !p.name.isEmpty());
        FUZZ_CHECK(i == 0 || processes.at(i - 1).pid <= p.pid);
        FUZZ_CHECK(ProcFs::nameMatches(p, p.name, Qt::CaseSensitive));
        ProcFs::nameMatches(p, p.name + QStringLiteral("-longer-than-the-kernel-keeps"), Qt::CaseInsensitive);
    }
    return 0;
}
