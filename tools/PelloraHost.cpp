// pellora_host: a small VST3 host for driving a plug-in from the command line and from tests.

#include "FactoryInfo.h"
#include "HostedPlugin.h"
#include "ProcessTiming.h"

#include <iostream>

#if PELLORA_HOST_HAS_EDITOR_WINDOW
 #include "EditorWindow.h"
#endif

namespace
{
    // Printed alone for no arguments (exit 2) or for help (exit 0), and appended to the error for
    // a wrong argument count.
    constexpr const char* usage = R"(usage:
  pellora_host factory <bundle>
      print the module's VST3 factory: vendor, URL, e-mail, flags, classes with IDs and categories
  pellora_host info <bundle> [--rate HZ] [--channels 1|2] [--param NAME=VALUE]...
      print the plug-in's description, parameters and latency at the given rate
  pellora_host layouts <bundle>
      print which bus layouts the plug-in accepts
  pellora_host render <bundle> <in.wav> <out.wav> [--block N | --random-blocks MAX] [--seed S]
                      [--state FILE] [--param NAME=VALUE]...
      render a mono or stereo WAV through the plug-in; output sample t lines up with input sample t
  pellora_host save-state <bundle> <out.state> [--state FILE] [--param NAME=VALUE]...
      save the plug-in's state (after loading a state and setting parameters)
  pellora_host editor <bundle> <screenshot.png> [--seconds S] [--cycles N] [--audio FILE]
                      [--visualization N] [--moving X,Y,W,H --apart S --min-change F]
                      [--param NAME=VALUE]...
      open the editor in a window (under X) while audio is processed, save a screenshot and check it is not
      blank; with --moving, a second screenshot S seconds later must differ inside that region (in at least
      the fraction F of its pixels, default 0.01)
  pellora_host editor-after-delete <bundle> <screenshot.png> --moving X,Y,W,H [--apart S] [--min-change F]
                      [--seconds S] [--audio FILE] [--visualization N] [--param NAME=VALUE]...
      open the editors of two instances, delete the first instance, and check that the second editor still
      moves, also after closing and reopening it (screenshots named after each step)
  pellora_host process-timing <bundle> [--seconds S] [--block N] [--rate HZ] [--channels 1|2] [--rescale]
      time every process call of one instance fed at real-time pace: alone, while other instances are
      created and prepared, and with --rescale (under X) while its editor's UI scale is changed; prints the
      median, percentiles and worst call of each phase (S seconds each, default 5; blocks of 1024); fails
      when a process is started meanwhile (a fork stalls every audio thread of a host) or a rescale fails

NAME is a parameter ID ("max_reduction") or display name ("Reduction"); VALUE is in the parameter's
units ("15") or on/off for switches.)";

    // Parsed command line; each field keeps its default when its option is absent, and a repeated
    // option keeps its last value.
    struct Options
    {
        // The command first, then the command's arguments in the order given, wherever options
        // fall between them.
        juce::StringArray positional;
        // NAME to VALUE, with the text after the first "=" kept as is; parameterOrder records
        // first appearance, so --param a=1 --param b=2 --param a=3 sets a to 3 and then b to 2.
        juce::StringPairArray parameters;
        juce::StringArray parameterOrder;
        // Used by info, save-state, process-timing and editor (unless --audio supplies a file's
        // rate); render takes the input file's rate instead.
        double rate = 48000.0;
        int channels = 2;
        // Block plan for render; process-timing reads only its size, and only when --block was
        // given.
        BlockPlan blocks;
        juce::String stateFile;
        // process-timing ignores this default and uses 5 seconds unless --seconds is given.
        double seconds = 3.0;
        int cycles = 0;
        juce::String audioFile;
        int visualization = 0;
        juce::String movingRegion;
        // Seconds between the two screenshots of a moving-region check; raised to at least 0.05 in
        // editorCheck.
        double apart = 0.5;
        double minimumChange = 0.01;
        bool rescale = false;
    };

    // Returns the argument after the option and moves i onto it, so the parse loop skips it: at i
    // = 0 in ["--rate", "44100"] it returns "44100" with i = 1.
    juce::String requireValue (const juce::StringArray& args, int& i)
    {
        if (i + 1 >= args.size())
            throw HostError ("option " + args[i].toStdString() + " needs a value");
        return args[++i];
    }

    // Digits only, so "-3", "+4" and "2.5" fail; an empty text passes the digit test but reads as
    // 0 and fails too.
    int positiveInt (const juce::String& text, const char* what)
    {
        const auto value = text.getIntValue();
        if (! text.containsOnly ("0123456789") || value <= 0)
            throw HostError (std::string (what) + " must be a positive whole number, not '" + text.toStdString() + "'");
        return value;
    }

    // Options may come before, after or between positional arguments; of --block and
    // --random-blocks the later one sets both size and mode. Any other argument starting with "--"
    // throws, and everything else is positional.
    Options parse (const juce::StringArray& args)
    {
        Options options;
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            if (arg == "--param")
            {
                const auto assignment = requireValue (args, i);
                if (! assignment.contains ("="))
                    throw HostError ("--param needs NAME=VALUE, not '" + assignment.toStdString() + "'");
                const auto name = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
                options.parameters.set (name, assignment.fromFirstOccurrenceOf ("=", false, false));
                options.parameterOrder.addIfNotAlreadyThere (name);
            }
            else if (arg == "--rate")
            {
                options.rate = requireValue (args, i).getDoubleValue();
                // The negated test also rejects text that is not a number, which reads as 0.
                if (! (options.rate >= 1000.0 && options.rate <= 768000.0))
                    throw HostError ("--rate must be a sample rate in Hz");
            }
            else if (arg == "--channels")
            {
                options.channels = positiveInt (requireValue (args, i), "--channels");
            }
            else if (arg == "--block")
            {
                options.blocks.maxBlockSize = positiveInt (requireValue (args, i), "--block");
                options.blocks.randomSizes = false;
            }
            else if (arg == "--random-blocks")
            {
                options.blocks.maxBlockSize = positiveInt (requireValue (args, i), "--random-blocks");
                options.blocks.randomSizes = true;
            }
            else if (arg == "--seed")
            {
                // Non-numeric text reads as 0 and becomes the seed.
                options.blocks.seed = requireValue (args, i).getLargeIntValue();
            }
            else if (arg == "--state")
            {
                options.stateFile = requireValue (args, i);
            }
            else if (arg == "--seconds")
            {
                options.seconds = requireValue (args, i).getDoubleValue();
            }
            else if (arg == "--cycles")
            {
                options.cycles = requireValue (args, i).getIntValue();
            }
            else if (arg == "--audio")
            {
                options.audioFile = requireValue (args, i);
            }
            else if (arg == "--visualization")
            {
                options.visualization = positiveInt (requireValue (args, i), "--visualization");
            }
            else if (arg == "--moving")
            {
                options.movingRegion = requireValue (args, i);
            }
            else if (arg == "--min-change")
            {
                options.minimumChange = requireValue (args, i).getDoubleValue();
            }
            else if (arg == "--apart")
            {
                options.apart = requireValue (args, i).getDoubleValue();
            }
            else if (arg == "--rescale")
            {
                options.rescale = true;
            }
            else if (arg.startsWith ("--"))
            {
                throw HostError ("unknown option " + arg.toStdString());
            }
            else
            {
                options.positional.add (arg);
            }
        }
        return options;
    }

    // Relative to the working directory; an absolute path stays as it is.
    juce::File fileArg (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // The state is loaded before parameters are set, so a --param value overrides the one in the
    // state; parameters go in the order of their first appearance.
    void applySettings (HostedPlugin& host, const Options& options)
    {
        if (options.stateFile.isNotEmpty())
            host.loadState (fileArg (options.stateFile));

        for (const auto& name : options.parameterOrder)
            host.setParameter (name, options.parameters[name]);
    }

    // Counts the command itself: render needs exactly 4, as in render plugin.vst3 in.wav out.wav.
    void needPositional (const Options& options, int count)
    {
        if (options.positional.size() != count)
            throw HostError (std::string ("wrong number of arguments\n") + usage);
    }

    // Latency is printed after settings and preparation, so it is the value the plug-in reports
    // with those settings.
    int printInfo (const Options& options)
    {
        needPositional (options, 2);
        HostedPlugin host (options.positional[1], options.rate, 512);
        host.useChannels (options.channels);
        applySettings (host, options);
        host.prepare (options.rate, 512);

        const auto& d = host.description();
        auto& plugin = host.instance();
        std::cout << "name=" << d.name << "\n"
                  << "manufacturer=" << d.manufacturerName << "\n"
                  << "category=" << d.category << "\n"
                  << "version=" << d.version << "\n"
                  << "format=" << d.pluginFormatName << "\n"
                  << "uid=" << juce::String::toHexString (d.uniqueId) << "\n"
                  << "inputs=" << plugin.getTotalNumInputChannels() << "\n"
                  << "outputs=" << plugin.getTotalNumOutputChannels() << "\n"
                  << "accepts_midi=" << (plugin.acceptsMidi() ? 1 : 0) << "\n"
                  << "produces_midi=" << (plugin.producesMidi() ? 1 : 0) << "\n"
                  << "tail_seconds=" << plugin.getTailLengthSeconds() << "\n"
                  << "sample_rate=" << options.rate << "\n"
                  << "latency=" << host.latencySamples() << "\n";

        // A parameter is marked as bypass by pointer identity with the plug-in's bypass parameter.
        const auto* bypass = plugin.getBypassParameter();
        const auto& parameters = plugin.getParameters();
        std::cout << "parameters=" << parameters.size() << "\n";

        for (auto* p : parameters)
        {
            juce::String id;
            if (auto* withID = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                id = withID->getParameterID();

            // One tab-separated line per parameter; min, max and default are the display texts at
            // normalized 0, 1 and the default value.
            std::cout << "param " << p->getParameterIndex()
                      << "\tid=" << id
                      << "\tname=" << p->getName (256)
                      << "\tmin=" << p->getText (0.0f, 64)
                      << "\tmax=" << p->getText (1.0f, 64)
                      << "\tsteps=" << p->getNumSteps()
                      << "\tdefault=" << p->getText (p->getDefaultValue(), 64)
                      << "\tcurrent=" << p->getCurrentValueAsText()
                      << "\tautomatable=" << (p->isAutomatable() ? 1 : 0)
                      << "\tbypass=" << (p == bypass ? 1 : 0) << "\n";
        }
        return 0;
    }

    int printLayouts (const Options& options)
    {
        needPositional (options, 2);
        // Not prepared and no layout set: each case is only asked of the plug-in and leaves its
        // layout unchanged.
        HostedPlugin host (options.positional[1], options.rate, 512);

        using Set = juce::AudioChannelSet;
        // Each case is one input bus and one output bus with the named sets.
        const std::pair<const char*, std::pair<Set, Set>> cases[] = {
            { "mono->mono", { Set::mono(), Set::mono() } },
            { "stereo->stereo", { Set::stereo(), Set::stereo() } },
            { "mono->stereo", { Set::mono(), Set::stereo() } },
            { "stereo->mono", { Set::stereo(), Set::mono() } },
            { "5.1->5.1", { Set::create5point1(), Set::create5point1() } },
            { "quadraphonic->quadraphonic", { Set::quadraphonic(), Set::quadraphonic() } },
        };

        for (const auto& [name, sets] : cases)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (sets.first);
            layout.outputBuses.add (sets.second);
            std::cout << name << "=" << (host.supportsLayout (layout) ? "accepted" : "refused") << "\n";
        }
        return 0;
    }

    int render (const Options& options)
    {
        needPositional (options, 4);
        double rate = 0.0;
        // The input is read first because its rate and channel count decide how the plug-in is
        // created; --rate and --channels are not used here.
        const auto input = readWav (fileArg (options.positional[2]), rate);

        // Created and prepared with the block plan's maximum, the largest block renderThrough
        // passes.
        HostedPlugin host (options.positional[1], rate, options.blocks.maxBlockSize);
        host.useChannels (input.getNumChannels());
        applySettings (host, options);
        host.prepare (rate, options.blocks.maxBlockSize);

        const auto output = renderThrough (host, input, options.blocks);
        const auto outFile = fileArg (options.positional[3]);
        writeWav (outFile, output, rate);

        std::cout << "latency=" << host.latencySamples() << "\n"
                  << "wrote " << outFile.getFullPathName() << "\n";
        return 0;
    }

    int saveState (const Options& options)
    {
        needPositional (options, 3);
        HostedPlugin host (options.positional[1], options.rate, 512);
        host.useChannels (options.channels);
        applySettings (host, options);
        // The plug-in is never prepared here; the state is saved right after state and parameters
        // are applied.
        host.saveState (fileArg (options.positional[2]));
        return 0;
    }

    int factory (const Options& options)
    {
        needPositional (options, 2);
        // Prints the factory read from the module, without creating a plug-in instance.
        std::cout << describeFactory (fileArg (options.positional[1]));
        return 0;
    }

   #if PELLORA_HOST_HAS_EDITOR_WINDOW
    // The audio the editors show and the region that must move, from the options. The plug-in reads its
    // display settings when its first editor opens, so they are written here, before any instance exists.
    MovingContentCheck editorCheck (const Options& options, double& rate)
    {
        // Written only when --visualization is given; otherwise the stored setting stays as it is.
        if (options.visualization > 0)
            writePluginDisplaySetting ("visualization", options.visualization);

        MovingContentCheck check;
        // The rate defaults to --rate and is replaced by the audio file's rate when --audio names
        // one.
        rate = options.rate;
        if (options.audioFile.isNotEmpty())
            check.audio = readWav (fileArg (options.audioFile), rate);

        if (options.movingRegion.isNotEmpty())
        {
            // Exactly four comma-separated parts, X,Y,W,H; "10,20,30" throws, and a non-numeric
            // part reads as 0.
            const auto parts = juce::StringArray::fromTokens (options.movingRegion, ",", "");
            if (parts.size() != 4)
                throw HostError ("--moving needs X,Y,W,H");
            check.region = { parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue(), parts[3].getIntValue() };
            check.secondsApart = juce::jmax (0.05, options.apart);
            check.minimumChange = options.minimumChange;
        }
        return check;
    }

    std::unique_ptr<HostedPlugin> preparedForEditor (const Options& options, double rate)
    {
        // Every editor instance goes through the same order: channels, then state and parameters,
        // then prepare at block size 512.
        auto host = std::make_unique<HostedPlugin> (options.positional[1], rate, 512);
        host->useChannels (options.channels);
        applySettings (*host, options);
        host->prepare (rate, 512);
        return host;
    }
   #endif

    // "editor", or "editor-after-delete" with afterDeletingAnother.
    int editor (const Options& options, bool afterDeletingAnother)
    {
       #if PELLORA_HOST_HAS_EDITOR_WINDOW
        needPositional (options, 3);
        double rate = 0.0;
        const auto check = editorCheck (options, rate);
        const auto screenshot = fileArg (options.positional[2]);
        auto host = preparedForEditor (options, rate);

        // The single instance stays alive here until runEditorWindow returns.
        if (! afterDeletingAnother)
            return runEditorWindow (host->instance(), screenshot, options.seconds, options.cycles, check);

        auto second = preparedForEditor (options, rate);
        // The first instance is handed over so runEditorAfterDeletingAnother can delete it, while
        // the second stays owned here and keeps its editor.
        return runEditorAfterDeletingAnother (std::move (host), *second, screenshot, options.seconds, check);
       #else
        juce::ignoreUnused (options, afterDeletingAnother);
        throw HostError ("this build of the host has no editor window support");
       #endif
    }

    int processTiming (const Options& options, const juce::StringArray& args)
    {
        needPositional (options, 2);
        ProcessTimingOptions timing;
        // args is checked for the option itself because Options holds its own defaults (3 seconds,
        // block 512), which differ from this command's 5 seconds and 1024.
        timing.seconds = args.contains ("--seconds") ? options.seconds : 5.0;
        timing.blockSize = args.contains ("--block") ? options.blocks.maxBlockSize : 1024;
        timing.rescale = options.rescale;

        // Builds further instances with the same bundle, rate, block size and channels but does
        // not prepare them; it captures options and timing by reference, which stay valid while
        // runProcessTiming runs.
        const auto makeInstance = [&options, &timing]
        {
            auto host = std::make_unique<HostedPlugin> (options.positional[1], options.rate, timing.blockSize);
            host->useChannels (options.channels);
            return host;
        };

        auto timed = makeInstance();
        // Only the timed instance is prepared before timing starts.
        timed->prepare (options.rate, timing.blockSize);
        return runProcessTiming (*timed, options.rate, timing, makeInstance);
    }

    int run (const juce::StringArray& args)
    {
        // Parsing runs before the command is looked at, so an unknown option throws before any
        // command runs.
        const auto options = parse (args);
        if (options.positional.isEmpty())
        {
            std::cout << usage << "\n";
            return 2;
        }

        const auto& command = options.positional[0];
        if (command == "factory")    return factory (options);
        if (command == "info")       return printInfo (options);
        if (command == "layouts")    return printLayouts (options);
        if (command == "render")     return render (options);
        if (command == "save-state") return saveState (options);
        if (command == "editor")     return editor (options, false);
        if (command == "editor-after-delete") return editor (options, true);
        if (command == "process-timing") return processTiming (options, args);
        if (command == "--help" || command == "help")
        {
            std::cout << usage << "\n";
            return 0;
        }

        throw HostError ("unknown command '" + command.toStdString() + "'");
    }
}

int main (int argc, char* argv[])
{
    // JUCE installs its forgiving X error handlers only for applications; without one, a display under
    // Xvfb can stop the process with BadAtom.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    // Sets up JUCE and its message manager for the whole run; it outlives every plug-in instance,
    // since all of them are destroyed before run returns.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (args);
    }
    catch (const HostError& e)
    {
        // Exit code 1 marks a refused request, apart from the 2 that run returns for a bare
        // invocation.
        std::cerr << "pellora_host: " << e.what() << std::endl;
        return 1;
    }
}
