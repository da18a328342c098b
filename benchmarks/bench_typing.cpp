// Characters per second at which the input layer types a text into a Qt
// text editor of its own process (XTest), ASCII and Chinese, until the editor
// holds the text, beside bare XTest calls that type the same characters: for
// ASCII the same key taps, for Chinese one spare keycode mapped anew before
// each character (faster, and the editor then holds wrong characters: it
// waits for their number only). Needs a display: run under xvfb-run.

#include "systems/IInputSimulator.h"

#include <QApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

// Last: Xlib's macros clash with Qt's headers.
#include "TypingTargets.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// The editor, started and focused once.
TypingTargets::Target* editor(Display* x)
{
    static std::unique_ptr<TypingTargets::Target> target;
    if (!target) {
        target = std::make_unique<TypingTargets::Target>(TypingTargets::QtEditor, x);
        QString why;
        if (!target->start(&why) || !target->focus())
            qFatal("typing target: %s", qPrintable(why));
    }
    return target.get();
}

// One iteration: the editor emptied, the text typed, until it holds as many
// characters (exact: the same text).
template <class Type>
void iterate(benchmark::State& state, Display* x, const QString& text, bool exact, Type type)
{
    TypingTargets::Target* target = editor(x);
    for (auto _ : state) {
        state.PauseTiming();
        target->clear();
        state.ResumeTiming();
        type();
        const bool arrived = QTest::qWaitFor(
            [&] {
                const QString got = target->received();
                return exact ? got == text : got.size() >= text.size();
            },
            60000);
        if (!arrived) {
            state.SkipWithError(qPrintable("the editor holds " + target->received()));
            return;
        }
    }
    state.counters["chars_per_s"] =
        benchmark::Counter(double(state.iterations()) * text.toUcs4().size(), benchmark::Counter::kIsRate);
}

const QString kAscii =
    QStringLiteral("Voice typing, tested: 42 words/min? Yes! (a+b)*c = d; x<y>z [ok] {fine} #1 @home $5 50% ~/path-file.");
const QString kChinese = QStringLiteral("今天天气很好，我们一起去公园散步吧！路边的花开得正艳，孩子们在草地上奔跑、欢笑。你听，"
                                        "远处传来悠扬的歌声：多么美好的一天？");

void typeWithInputLayer(benchmark::State& state, const QString& text)
{
    Display* x = XOpenDisplay(nullptr);
    std::unique_ptr<IInputSimulator> input(createPlatformInputSimulator());
    if (!x || !input->typeText(QString())) {
        state.SkipWithError("no X display with XTest: run under xvfb-run");
        return;
    }
    iterate(state, x, text, true, [&] { input->typeText(text); });
    XCloseDisplay(x);
}

// The first keycode without symbols; 0 when there is none.
KeyCode spareKeycode(Display* x)
{
    int min = 0, max = 0, perCode = 0;
    XDisplayKeycodes(x, &min, &max);
    KeySym* map = XGetKeyboardMapping(x, KeyCode(min), max - min + 1, &perCode);
    KeyCode spare = 0;
    for (int code = max; code >= min && !spare; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - min) * perCode + i] == NoSymbol;
        if (empty)
            spare = KeyCode(code);
    }
    XFree(map);
    return spare;
}

void typeWithBareXTest(benchmark::State& state, const QString& text)
{
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
    const KeyCode spare = spareKeycode(x);
    const QVector<uint> cps = text.toUcs4();
    iterate(state, x, text, cps.size() == text.size() && text == kAscii, [&] {
        for (uint cp : cps) {
            const KeySym keysym = cp < 0x100 ? KeySym(cp) : KeySym(0x01000000 | cp);
            KeyCode code = XKeysymToKeycode(x, keysym);
            bool shifted = false;
            if (code) {
                shifted = XkbKeycodeToKeysym(x, code, 0, 0) != keysym;
            } else {
                KeySym both[2] = {keysym, keysym};
                XChangeKeyboardMapping(x, spare, 2, both, 1);
                code = spare;
            }
            if (shifted)
                XTestFakeKeyEvent(x, shift, True, CurrentTime);
            XTestFakeKeyEvent(x, code, True, CurrentTime);
            XTestFakeKeyEvent(x, code, False, CurrentTime);
            if (shifted)
                XTestFakeKeyEvent(x, shift, False, CurrentTime);
        }
        XFlush(x);
    });
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(x, spare, 1, &none, 1);
    XCloseDisplay(x);
}

void BM_InputLayerAscii(benchmark::State& state)
{
    typeWithInputLayer(state, kAscii);
}
void BM_BareXTestAscii(benchmark::State& state)
{
    typeWithBareXTest(state, kAscii);
}
void BM_InputLayerChinese(benchmark::State& state)
{
    typeWithInputLayer(state, kChinese);
}
void BM_BareXTestChinese(benchmark::State& state)
{
    typeWithBareXTest(state, kChinese);
}

} // namespace

BENCHMARK(BM_InputLayerAscii)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareXTestAscii)->UseRealTime()->Unit(benchmark::kMillisecond);
// Steady state: each text after the first waits once for spares its
// predecessor used.
BENCHMARK(BM_InputLayerChinese)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareXTestChinese)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
