// clip.cgi: the web player's clip download. Takes nothing but a logger, two
// times and whether to fill gaps with silence from the query string, runs
// airvault-clip without a shell on the site file the web server names, and
// streams its file. A range with a gap is refused with 409 and its gaps; a
// clip with its gaps filled names them in the X-Airvault-Gaps header. Every
// refusal is a plain sentence that names no path of the server; what the
// operator needs to know goes to the server's error log. A clip whose caller
// goes away, or that the server ends, leaves neither a process nor a file
// behind.
#include "ClipExit.h"
#include "ClipGap.h"
#include "ClipQuery.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// Clips copy and do not re-encode, so each is quick; a few at once keep the
// recording machine's disk and cores for the recording.
constexpr int RunningClipsAtMost = 2;
// The tool's messages kept: enough for a line for each of thousands of gaps.
constexpr qsizetype ToolErrorsAtMost = 1 << 20;

const QByteArray ToolPrefix = "airvault-clip: ";
const QString NotSetUpText = QStringLiteral("Klip belum dapat dibuat di server ini: pemutar web belum disiapkan "
                                            "lengkap. Simpan lagi Setting logger di program perekam.");
const QString CutFailedText = QStringLiteral("Klip tidak dapat dibuat.");

volatile sig_atomic_t ended = 0;

void onEnd(int)
{
    ended = 1;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR && !ended)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

int answer(int status, const char *reason, const QString &message, const QByteArray &extraHeader = {})
{
    const QByteArray text = message.toUtf8() + '\n';
    const QByteArray head = QByteArray("Status: ") + QByteArray::number(status) + ' ' + reason
                            + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                            + QByteArray::number(text.size()) + "\r\n" + extraHeader + "\r\n";
    writeAll(STDOUT_FILENO, head.constData(), size_t(head.size()));
    writeAll(STDOUT_FILENO, text.constData(), size_t(text.size()));
    return 0;
}

QByteArray tempFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    return (tmp && *tmp == '/') ? QByteArray(tmp) : QByteArray("/tmp");
}

// What the operator reads in the web server's error log.
void tellServer(const QByteArray &text)
{
    const QByteArray line = "clip.cgi: " + text.trimmed() + '\n';
    writeAll(STDERR_FILENO, line.constData(), size_t(line.size()));
}

enum class Slot { Taken, Busy, Unlimited };

// Holds one of the running slots until this process ends. Their lock files
// lie in a folder of this user's alone, so no other local user can take them
// for good; where another user got that folder first, clips run without the
// limit rather than not at all.
Slot takeSlot()
{
    const QByteArray folder = tempFolder() + "/airvault-clip-" + QByteArray::number(::geteuid());
    ::mkdir(folder.constData(), 0700);
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (dir < 0 || ::fstat(dir, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        tellServer(folder + " bukan folder milik pengguna ini saja; klip dibuat tanpa batas " +
                   QByteArray::number(RunningClipsAtMost) + " sekaligus sampai folder itu dihapus.");
        if (dir >= 0)
            ::close(dir);
        return Slot::Unlimited;
    }
    Slot slot = Slot::Busy;
    for (int number = 0; number < RunningClipsAtMost && slot == Slot::Busy; ++number) {
        const QByteArray name = "slot" + QByteArray::number(number) + ".lock";
        const int fd = ::openat(dir, name.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            slot = Slot::Taken;
        else if (fd >= 0)
            ::close(fd);
    }
    ::close(dir);
    return slot;
}

// The clip tool of the program folder: lib/airvault/bin beside lib/airvault/web
// when installed, bin/ above share/airvault/web in the build tree.
QByteArray clipTool()
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    const QByteArray path(self, length);
    const QByteArray folder = path.left(path.lastIndexOf('/'));
    for (const char *relative : {"/../bin/airvault-clip", "/../../../bin/airvault-clip"}) {
        const QByteArray tool = folder + relative;
        if (::access(tool.constData(), X_OK) == 0)
            return tool;
    }
    return {};
}

void endOnSignals()
{
    struct sigaction action {};
    action.sa_handler = onEnd; // no SA_RESTART: a wait returns at once
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

struct Run
{
    int exitCode = -1;
    QByteArray errors;
};

// Runs the tool; stops it when this process is told to end or its caller goes away.
Run runTool(const QByteArray &tool, const QList<QByteArray> &arguments)
{
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(errors[1], STDERR_FILENO);
        std::vector<char *> argv{const_cast<char *>(tool.constData())};
        for (const QByteArray &argument : arguments)
            argv.push_back(const_cast<char *>(argument.constData()));
        argv.push_back(nullptr);
        ::execv(tool.constData(), argv.data());
        ::_exit(127);
    }
    ::close(errors[1]);
    Run run;
    if (child < 0) {
        ::close(errors[0]);
        return run;
    }
    // The tool's error pipe closes when it and its ffmpeg are gone. The
    // server's end of our standard output hangs up when the caller has left.
    pollfd watched[2] = {{errors[0], POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
    bool stopped = false;
    while (true) {
        if (ended && !stopped) {
            ::kill(child, SIGKILL);
            stopped = true;
        }
        if (::poll(watched, 2, -1) < 0)
            continue;
        if (watched[1].revents & (POLLHUP | POLLERR))
            ended = 1;
        if (watched[0].revents) {
            char buffer[1024];
            const ssize_t got = ::read(errors[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            if (run.errors.size() < ToolErrorsAtMost)
                run.errors.append(buffer, got);
        }
    }
    ::close(errors[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = (!stopped && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return run;
}

// The tool's own word on why it made no clip; ffmpeg's lines before it are passed over.
QString toolMessage(const QByteArray &errors)
{
    for (const QByteArray &line : errors.split('\n')) {
        if (line.startsWith(ToolPrefix))
            return QString::fromUtf8(line.mid(ToolPrefix.size()));
    }
    return {};
}

// `message` unless it names a path, which stays on the server.
QString plain(const QString &message, const QString &otherwise)
{
    return message.isEmpty() || message.contains(u'/') ? otherwise : message;
}

QByteArray gapsHeader(const QList<ClipGap> &gaps)
{
    return "X-Airvault-Gaps: " + ClipGap::header(gaps) + "\r\n";
}

int refuseGaps(const QList<ClipGap> &gaps)
{
    QString text = QStringLiteral("Rentang ini memuat celah tanpa rekaman; klip tidak dibuat, agar waktu di dalamnya "
                                  "tetap sesuai jam:\n");
    for (const ClipGap &gap : gaps)
        text += gap.line() + u'\n';
    text += QStringLiteral("Minta lagi dengan gaps=silence untuk mengisi celah dengan hening.");
    return answer(409, "Conflict", text, gapsHeader(gaps));
}

int stream(int fd, const QString &baseName, const QList<ClipGap> &gaps)
{
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return answer(500, "Internal Server Error", QStringLiteral("Klip tidak dapat dibaca."));
    char buffer[65536];
    // An MP4 file begins with its "ftyp" box; the rest is MP3.
    const bool mp4 = ::pread(fd, buffer, 8, 0) == 8 && std::memcmp(buffer + 4, "ftyp", 4) == 0;
    const QByteArray head = QByteArray("Status: 200 OK\r\nContent-Type: ") + (mp4 ? "audio/mp4" : "audio/mpeg")
                            + "\r\nContent-Length: " + QByteArray::number(qint64(info.st_size))
                            + "\r\nContent-Disposition: attachment; filename=\"" + baseName.toLatin1()
                            + (mp4 ? ".m4a" : ".mp3") + "\"\r\n" + (gaps.isEmpty() ? QByteArray() : gapsHeader(gaps))
                            + "\r\n";
    if (!writeAll(STDOUT_FILENO, head.constData(), size_t(head.size())))
        return 0;
    ssize_t got = 0;
    while (!ended && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
        if (!writeAll(STDOUT_FILENO, buffer, size_t(got)))
            break;
    }
    return 0;
}

} // namespace

int main()
{
    endOnSignals();
    const char *method = std::getenv("REQUEST_METHOD");
    if (!method || std::strcmp(method, "GET") != 0)
        return answer(405, "Method Not Allowed", QStringLiteral("Klip hanya dapat diminta dengan GET."), "Allow: GET\r\n");
    // Nothing but the query string: a path after the CGI's name is refused too.
    const char *pathInfo = std::getenv("PATH_INFO");
    if (pathInfo && *pathInfo)
        return answer(400, "Bad Request", ClipQuery::UnknownText);
    ClipRange range;
    bool fillGaps = false;
    const char *query = std::getenv("QUERY_STRING");
    const QString wrong = ClipQuery::parse(query ? QByteArray(query) : QByteArray(), &range, &fillGaps);
    if (!wrong.isEmpty())
        return answer(400, "Bad Request", wrong);
    // Where the recordings lie comes from the server's configuration, never from the request.
    const char *site = std::getenv("AIRVAULT_SITE_FILE");
    if (!site || *site != '/') {
        tellServer("AIRVAULT_SITE_FILE tidak diberikan server web: tulis ulang alias /airvault/ dengan Save di "
                   "Setting logger, dan aktifkan mod_env.");
        return answer(503, "Service Unavailable", NotSetUpText);
    }
    const QByteArray tool = clipTool();
    if (tool.isEmpty()) {
        tellServer("airvault-clip tidak ditemukan di folder program.");
        return answer(500, "Internal Server Error", CutFailedText);
    }
    const Slot slot = takeSlot();
    if (slot == Slot::Busy)
        return answer(429, "Too Many Requests", QStringLiteral("Sedang membuat klip lain; coba lagi sebentar lagi."), "Retry-After: 10\r\n");

    QByteArray folder = tempFolder() + "/airvault-clip-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        tellServer(folder + ": folder sementara tidak dapat dibuat.");
        return answer(500, "Internal Server Error", CutFailedText);
    }
    // The tool's own temporary files go into the clip's folder too, so
    // removing it leaves nothing, whenever the tool was stopped.
    ::setenv("TMPDIR", folder.constData(), 1);
    const QByteArray output = folder + "/clip";
    const Run run = runTool(tool, {QByteArray::number(range.Logger), range.From.toString(ClipRange::TimeFormat).toLatin1(),
                                   range.To.toString(ClipRange::TimeFormat).toLatin1(), "-o", output, "--site",
                                   QByteArray(site), fillGaps ? "--gaps=silence" : "--gaps=refuse"});
    // Once open, the file needs no name: nothing is left behind whatever follows.
    const int kept = ::open(output.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    QDir(QString::fromLocal8Bit(folder)).removeRecursively();
    if (ended)
        return 0;
    const QString message = toolMessage(run.errors);
    switch (run.exitCode) {
    case ClipExit::Done:
        if (kept >= 0)
            return stream(kept, range.baseName(), ClipGap::readAll(run.errors));
        break;
    case ClipExit::Nothing:
        if (message.startsWith(ClipExit::CutFailedText))
            break;
        return answer(404, "Not Found", plain(message, QStringLiteral("Tidak ada rekaman dalam rentang ini.")));
    case ClipExit::Usage:
        return answer(400, "Bad Request", plain(message, ClipQuery::UnknownText));
    case ClipExit::Gaps:
        return refuseGaps(ClipGap::readAll(run.errors));
    case ClipExit::NoSite:
        tellServer(run.errors);
        return answer(503, "Service Unavailable", NotSetUpText);
    }
    tellServer(run.errors.isEmpty() ? QByteArray("airvault-clip berakhir tanpa pesan.") : run.errors);
    return answer(500, "Internal Server Error", CutFailedText);
}
