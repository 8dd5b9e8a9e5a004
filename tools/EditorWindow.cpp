/*
 * Opens a plug-in's editor in a real X window and checks, from screenshots, that it draws and
 * keeps moving while audio runs. Each public function follows the same order: start AudioFeeder
 * threads that push audio through processBlock, open the editor, run JUCE's message loop, then
 * take screenshots with grabWindow. grabWindow reads pixels from the X server through the few
 * libX11 functions that XLibrary looks up at run time. measure and changedFraction turn the
 * pictures into numbers, which are printed as key=value lines and decide the exit code. Editors
 * are closed before feeders stop, so audio keeps flowing through every close and reopen.
 */
#include "EditorWindow.h"

#include "UserSettings.h"

#include "HostedPlugin.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <iostream>
#include <map>

namespace
{
// JUCE loads libX11 at run time and exports none of it, so the few calls made here are looked up the same way.
class XLibrary
{
public:
    // Throws HostError if the library or any of the five functions is missing, so a constructed
    // XLibrary always has every pointer set.
    XLibrary()
    {
        if (! library.open ("libX11.so.6"))
            throw HostError ("cannot load libX11.so.6");

        openDisplay = reinterpret_cast<decltype (openDisplay)> (library.getFunction ("XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype (closeDisplay)> (library.getFunction ("XCloseDisplay"));
        getImage = reinterpret_cast<decltype (getImage)> (library.getFunction ("XGetImage"));
        getWindowAttributes = reinterpret_cast<decltype (getWindowAttributes)> (
            library.getFunction ("XGetWindowAttributes"));
        sync = reinterpret_cast<decltype (sync)> (library.getFunction ("XSync"));

        if (openDisplay == nullptr || closeDisplay == nullptr || getImage == nullptr
            || getWindowAttributes == nullptr || sync == nullptr)
            throw HostError ("libX11.so.6 lacks a needed function");
    }

    // These pointers stay usable only while `library` stays open, that is, for the life of this
    // object.
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    XImage* (*getImage) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int) = nullptr;
    Status (*getWindowAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;

private:
    juce::DynamicLibrary library;
};

// Counts trailing zero bits, which is how far a channel mask sits above bit 0. For example,
// 0xFF0000 gives 16. A zero mask gives 0 because the loop is guarded.
int shiftOf (unsigned long mask)
{
    int shift = 0;

    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }

    return shift;
}

// The window's pixels as the X server shows them, embedded child windows included.
juce::Image grabWindow (XLibrary& x, Window window)
{
    // Opens a separate connection to the default display (the one named by DISPLAY), not the one
    // JUCE uses.
    auto* display = x.openDisplay (nullptr);

    if (display == nullptr)
        throw HostError ("cannot open the X display for the screenshot");

    x.sync (display, False);
    XWindowAttributes attributes {};
    juce::Image result;

    // A zero Status means failure. Failure or a zero-sized window leaves `result` as a null Image,
    // which screenshot treats as an error.
    if (x.getWindowAttributes (display, window, &attributes) != 0 && attributes.width > 0 && attributes.height > 0)
    {
        // ZPixmap gives one packed value per pixel, which is unpacked below through the image's
        // own channel masks.
        if (auto* ximage = x.getImage (display, window, 0, 0, (unsigned int) attributes.width,
                                       (unsigned int) attributes.height, AllPlanes, ZPixmap))
        {
            // Each channel is isolated by its mask and shifted down to bit 0. For example, with
            // red_mask 0xFF0000, the pixel 0x3366CC gives (0x330000) >> 16 = 0x33.
            const auto redShift = shiftOf (ximage->red_mask);
            const auto greenShift = shiftOf (ximage->green_mask);
            const auto blueShift = shiftOf (ximage->blue_mask);
            result = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);

            for (int py = 0; py < attributes.height; ++py)
            {
                for (int px = 0; px < attributes.width; ++px)
                {
                    const auto pixel = XGetPixel (ximage, px, py);
                    result.setPixelAt (px, py, juce::Colour ((juce::uint8) ((pixel & ximage->red_mask) >> redShift),
                                                             (juce::uint8) ((pixel & ximage->green_mask) >> greenShift),
                                                             (juce::uint8) ((pixel & ximage->blue_mask) >> blueShift)));
                }
            }

            // XGetPixel and XDestroyImage are Xlib macros that call through the XImage's own
            // function table, so XLibrary needs no lookup for them.
            XDestroyImage (ximage);
        }
    }

    // The display is closed whether or not pixels were read.
    x.closeDisplay (display);
    return result;
}

// Feeds the plug-in a quiet tone in noise, block after block at about real-time pace, until stopped.
class AudioFeeder : public juce::Thread
{
public:
    // Holds references only, so the plug-in and the looped buffer must outlive the feeder.
    AudioFeeder (juce::AudioPluginInstance& pluginToFeed, const juce::AudioBuffer<float>& audioToLoop)
        : juce::Thread ("editor test audio"), plugin (pluginToFeed), audio (audioToLoop)
    {
    }

    // Stops the thread, allowing up to five seconds, before the referenced plug-in and buffer can
    // go away.
    ~AudioFeeder() override { stopThread (5000); }

    void run() override
    {
        constexpr int blockSize = 512;
        const auto sampleRate = plugin.getSampleRate() > 0.0 ? plugin.getSampleRate() : 48000.0;
        // Uses the larger of the input and output channel counts, and at least one, so
        // processBlock has room for every channel it reads or writes.
        const auto channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (juce::jmax (1, channels), blockSize);
        juce::MidiBuffer midi;
        // A fixed seed makes the noise the same on every run.
        juce::Random random (7);
        double phase = 0.0;
        // At 48000 Hz, one 512-sample block lasts 1000 × 512 / 48000 ≈ 10.67 ms.
        const auto blockMs = 1000.0 * blockSize / sampleRate;

        while (! threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // A supplied buffer has its first channel looped through `position`. Without one,
                // a 220 Hz sine of amplitude 0.2 is mixed with noise of up to ±0.05. The same
                // sample goes to every channel.
                const auto sample = audio.getNumSamples() > 0
                                        ? audio.getSample (0, position++ % audio.getNumSamples())
                                        : (float) (0.2 * std::sin (phase) + 0.05 * (random.nextFloat() * 2.0f - 1.0f));
                phase += juce::MathConstants<double>::twoPi * 220.0 / sampleRate;

                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, i, sample);
            }

            {
                // Holding the plug-in's callback lock, as JUCE's own audio callbacks do, keeps
                // this call from overlapping anything else that takes the same lock.
                const juce::ScopedLock lock (plugin.getCallbackLock());
                plugin.processBlock (buffer, midi);
            }

            blocks.fetch_add (1);
            // Waits half a block's length; at 10.67 ms per block, that truncates to 5 ms. The wait
            // ends early when stopThread signals the thread, so stopping does not sit out the
            // pause.
            wait ((int) (blockMs * 0.5));
        }
    }

    // Incremented on the feeder thread and read by the caller after stopping, hence atomic. It is
    // printed as audio_blocks.
    std::atomic<int> blocks { 0 };

private:
    juce::AudioPluginInstance& plugin;
    const juce::AudioBuffer<float>& audio;
    int position = 0;
};

void runMessageLoop (double seconds)
{
    // Runs the loop for at least 1 ms. For example, 0.0004 s truncates to 0 and becomes 1.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (1, (int) (seconds * 1000.0)));
}

struct PictureStats
{
    int distinctColours = 0;
    double fractionUnlikeCommonest = 0.0;
    int cyanPixels = 0;
};

// fractionUnlikeCommonest is 1 minus the share of the most frequent ARGB value. For example, a
// 100×100 picture with 7000 background pixels gives 0.3. A pixel counts as cyan when red < 80 and
// green and blue are both > 170. An empty image gives zeros.
PictureStats measure (const juce::Image& image)
{
    std::map<juce::uint32, int> counts;
    int cyan = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto colour = image.getPixelAt (x, y);
            ++counts[colour.getARGB()];

            if (colour.getRed() < 80 && colour.getGreen() > 170 && colour.getBlue() > 170)
                ++cyan;
        }
    }

    int commonest = 0;

    for (const auto& entry : counts)
        commonest = juce::jmax (commonest, entry.second);

    const auto total = (double) image.getWidth() * image.getHeight();
    return { (int) counts.size(), total > 0.0 ? 1.0 - commonest / total : 0.0, cyan };
}

// Fraction of the region's pixels whose colour moved by more than a little between the two pictures.
double changedFraction (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region)
{
    // The region is clipped to both pictures. An empty result returns 0 instead of dividing by
    // zero.
    region = region.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    if (region.isEmpty())
        return 0.0;

    int changed = 0;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // A pixel counts as changed when any colour channel moves by more than 8 of 255. Alpha
            // is ignored.
            if (std::abs (p.getRed() - q.getRed()) > 8 || std::abs (p.getGreen() - q.getGreen()) > 8
                || std::abs (p.getBlue() - q.getBlue()) > 8)
                ++changed;
        }

    // For example, 40 changed pixels in a 20×10 region give 0.2.
    return changed / (double) (region.getWidth() * region.getHeight());
}

void writePng (const juce::Image& picture, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // JUCE's FileOutputStream appends to an existing file, so an old picture is deleted first.
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (! out.openedOk() || ! png.writeImageToStream (picture, out))
        throw HostError (("cannot write " + file.getFullPathName()).toStdString());
}

Window nativeWindow (EditorHostWindow& window)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        throw HostError ("the editor window has no native window");

    // On Linux, the peer's native handle is the X window id. There is no peer while the window is
    // not on the desktop.
    return (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
}

// The window's pixels now, also written to png.
juce::Image screenshot (XLibrary& x, EditorHostWindow& window, const juce::File& png)
{
    const auto picture = grabWindow (x, nativeWindow (window));

    if (! picture.isValid())
        throw HostError ("cannot read the editor window's pixels");

    writePng (picture, png);
    return picture;
}

juce::File secondScreenshotFile (const juce::File& png)
{
    // For example, shot.png becomes shot-b.png.
    return png.getSiblingFile (png.getFileNameWithoutExtension() + "-b" + png.getFileExtension());
}

// Fraction of check.region that changed between a picture taken before and one check.secondsApart later
// (written beside it with "-b" before the extension), with the message loop running in between.
double changeAfterWaiting (XLibrary& x, EditorHostWindow& window, const juce::Image& before, const juce::File& beforePng,
                           const MovingContentCheck& check)
{
    // The message loop runs between the two pictures so that timers and repaints can change the
    // window.
    runMessageLoop (check.secondsApart);
    const auto later = screenshot (x, window, secondScreenshotFile (beforePng));
    return changedFraction (before, later, check.region);
}
} // namespace

void writePluginDisplaySetting (const juce::String& key, int value)
{
    // The very store the plug-in opens.
    juce::PropertiesFile settings (userSettingsOptions());
    settings.setValue (key, value);
    if (! settings.saveIfNeeded())
        throw HostError (("cannot write " + settings.getFile().getFullPathName()).toStdString());
}

int runEditorWindow (juce::AudioPluginInstance& plugin, const juce::File& screenshotPng, double seconds, int cycles)
{
    // An empty check has secondsApart 0, so no second screenshot is taken.
    return runEditorWindow (plugin, screenshotPng, seconds, cycles, {});
}

int runEditorWindow (juce::AudioPluginInstance& plugin, const juce::File& screenshotPng, double seconds, int cycles,
                     const MovingContentCheck& check)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        throw HostError ("no display: run under xvfb-run");

    XLibrary x;
    // The feeder starts before the editor opens, so the editor meets a plug-in that is already
    // processing. It holds a reference to check.audio, which the caller keeps alive for this call.
    AudioFeeder feeder (plugin, check.audio);
    feeder.startThread();

    EditorHostWindow window;
    auto* editor = openEditor (plugin, window);

    if (editor == nullptr)
        throw HostError ("the plug-in has no editor");

    runMessageLoop (seconds);
    const auto picture = screenshot (x, window, screenshotPng);

    const auto stats = measure (picture);
    std::cout << "editor_size=" << editor->getWidth() << "x" << editor->getHeight() << "\n"
              << "screenshot=" << screenshotPng.getFullPathName() << " (" << picture.getWidth() << "x"
              << picture.getHeight() << ")\n"
              << "distinct_colours=" << stats.distinctColours << "\n"
              << "fraction_unlike_commonest=" << stats.fractionUnlikeCommonest << "\n"
              << "cyan_pixels=" << stats.cyanPixels << "\n";

    // A blank or one-colour window has a handful of colours; the editor's gradient, text and icons give hundreds,
    // and its logo ring, knob arcs and level bars are cyan (an empty gradient background alone is not enough).
    const auto blank = stats.distinctColours < 64 || stats.fractionUnlikeCommonest < 0.2 || stats.cyanPixels < 300;

    auto still = false;
    if (check.secondsApart > 0.0)
    {
        const auto fraction = changeAfterWaiting (x, window, picture, screenshotPng, check);
        // With the default minimumChange of 0.01, a fraction of 0.004 counts as still.
        still = fraction < check.minimumChange;
        std::cout << "second_screenshot=" << secondScreenshotFile (screenshotPng).getFullPathName() << "\n"
                  << "changed_fraction=" << fraction << "\n"
                  << "moving=" << (still ? "no" : "yes") << "\n";
    }

    // A `cycles` value of zero skips reopening. Short loops of 20 ms and 50 ms let the close and
    // the open take effect before the next step.
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        closeEditor (plugin, window);
        runMessageLoop (0.02);

        if (openEditor (plugin, window) == nullptr)
            throw HostError ("the plug-in gave no editor on reopening");

        runMessageLoop (0.05);
    }

    closeEditor (plugin, window);
    runMessageLoop (0.05);
    // The feeder stops only after the final close, so audio ran across every close and reopen.
    feeder.stopThread (5000);

    std::cout << "open_close_cycles=" << cycles << "\n"
              << "audio_blocks=" << feeder.blocks.load() << "\n"
              << "result=" << (blank ? "blank" : still ? "still" : "ok") << "\n";
    return blank || still ? 1 : 0;
}

int runEditorAfterDeletingAnother (std::unique_ptr<HostedPlugin> first, HostedPlugin& second,
                                   const juce::File& screenshotPng, double seconds, const MovingContentCheck& check)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        throw HostError ("no display: run under xvfb-run");

    // Both are needed because every measurement here is a movement check.
    if (check.secondsApart <= 0.0 || check.region.isEmpty())
        throw HostError ("the check needs a region that moves and a time between screenshots");

    XLibrary x;
    // The first feeder and window live on the heap so that each can be destroyed mid-run, in host
    // order.
    auto firstFeeder = std::make_unique<AudioFeeder> (first->instance(), check.audio);
    AudioFeeder secondFeeder (second.instance(), check.audio);
    firstFeeder->startThread();
    secondFeeder.startThread();

    auto firstWindow = std::make_unique<EditorHostWindow>();
    EditorHostWindow secondWindow;

    if (openEditor (first->instance(), *firstWindow) == nullptr || openEditor (second.instance(), secondWindow) == nullptr)
        throw HostError ("the plug-in has no editor");

    // Placing the second window to the right of the first keeps the first from covering it. Pixels
    // of covered parts of a window are undefined when read back from X.
    secondWindow.setTopLeftPosition (firstWindow->getRight() + 10, 0);

    // Checks the second editor now, and writes pictures named with the suffix.
    const auto measureSecond = [&] (const char* name)
    {
        // For example, shot.png with "both_open" becomes shot-both_open.png, and its later picture
        // shot-both_open-b.png.
        const auto png = screenshotPng.getSiblingFile (screenshotPng.getFileNameWithoutExtension() + "-" + name
                                                       + screenshotPng.getFileExtension());
        const auto fraction = changeAfterWaiting (x, secondWindow, screenshot (x, secondWindow, png), png, check);
        std::cout << "changed_fraction_" << name << "=" << fraction << " (" << png.getFullPathName() << ")\n";
        return fraction >= check.minimumChange;
    };

    runMessageLoop (seconds);
    const auto movedWithBoth = measureSecond ("both_open");

    // As a host deletes an instance: its editor first, then the plug-in. The second instance keeps playing.
    firstFeeder.reset();
    closeEditor (first->instance(), *firstWindow);
    firstWindow.reset();
    first.reset();
    runMessageLoop (seconds);
    const auto movedAfterDelete = measureSecond ("after_delete");

    closeEditor (second.instance(), secondWindow);
    // A longer 0.2 s pause separates the close from the reopen of the surviving editor.
    runMessageLoop (0.2);

    if (openEditor (second.instance(), secondWindow) == nullptr)
        throw HostError ("the plug-in gave no editor on reopening");

    runMessageLoop (seconds);
    const auto movedAfterReopen = measureSecond ("reopened");

    closeEditor (second.instance(), secondWindow);
    runMessageLoop (0.05);
    secondFeeder.stopThread (5000);

    const auto ok = movedWithBoth && movedAfterDelete && movedAfterReopen;
    // "frozen" means it moved with both open but not every time after. "still" means it did not
    // move even before the deletion.
    std::cout << "result=" << (ok ? "ok" : movedWithBoth ? "frozen" : "still") << "\n";
    return ok ? 0 : 1;
}
