// What the verbs refuse: a bad command line (status 2, the usage), a file
// that cannot be read or written (status 1); never a partial output file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/session.h"

namespace cardioid::testing {
namespace {

// Runs the cardioid program with arguments or outputs it must refuse and compares its exit status,
// its messages and the names in the session's directory with what is expected. The table tests
// share one pattern: put the input files into a Session, take a snapshot of the names, then run
// the cases one after another against that same snapshot, so a case that leaves a file behind also
// fails those after it. Where plain arguments are not enough, a test starts the child another way:
// on a terminal, under a limit on file size, or through RunWithOutput, which gives it a chosen
// descriptor as standard output and hands back an Ended.
TEST(VerbErrors, OneLineNamingTheFaultThenTheUsageOrTheFileAndNothingWritten) {
  // `args` begins with the verb, without the program's name. For status 2 the loop builds the
  // expected usage from args[0], so a case with no arguments cannot go in this table. `error` is
  // written without its newline, which the loop adds.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string error;  // the first line of standard error
  };
  Session session;
  // With pic.pic there to be opened, the export cases on "pic" with a bad output get as far as
  // creating it, instead of stopping at a missing work file as "none" does.
  session.WriteFile("pic.pic", std::string(400, '\x07'));
  session.WriteFile("pic.par", " -.5 \r\n 0 \r\n 2.5 \r\n");
  // Two numbers where a region takes three, so that reading runs out of input.
  session.WriteFile("short.par", "1,2");
  // Exists and can be opened but is no PNG, which parts the "cannot read" cases from the "cannot
  // open" ones. import and join word this fault differently, and the table holds both wordings.
  session.WriteFile("text.png", "not an image");
  // A directory under an image's name serves twice: export cannot create it as output, and import
  // cannot open it as input.
  std::filesystem::create_directory(session.Path("dir.png"));
  // A real render, so that importing it into "loop" gets past reading the image and fails only on
  // creating loop.par. It must be made before the snapshot below, or its own name would count as a
  // leftover.
  ASSERT_EQ(session.RunArgs({"render", "-.5,0,2.5", "--size", "2x2", "-o", "region.png"}).status,
            0);
  // Two loops of symbolic links: one output, one parameter file.
  for (const std::string name : {"loop.png", "loop.par"}) {
    // The first argument is the target, the second the link: loop.png points to loop.png.next,
    // which points back to loop.png. The targets are relative, so they resolve inside the
    // session's directory. The first link may be made while its target does not exist yet.
    std::filesystem::create_symlink(name + ".next", session.Path(name));
    std::filesystem::create_symlink(name, session.Path(name + ".next"));
  }
  // Taken after the last input file is in place: from here on the list of names must not change.
  const std::vector<std::string> before = session.Names();
  // Many numbers sit just outside a limit: 16385 for export's size, 1000001 for render's,
  // 1000000001 iterations, 100001 checks. Control bytes in an argument are expected back as
  // visible text, \x1b as four characters, so that a message cannot drive the terminal. A long
  // region is cut to 80 characters before the dots: "0," is 2 and 78 ones follow, out of 100001.
  for (const Case& c : {
           Case{{"export"}, 2, "cardioid: one work file NAME is needed"},
           Case{{"export", "a", "b"}, 2, "cardioid: one work file NAME is needed"},
           Case{{"export", ""}, 2, "cardioid: the work file NAME is empty"},
           Case{{"export", "pic", "--size", "0x5"},
                2,
                "cardioid: --size needs WxH, each a whole number from 1 to 16384: '0x5'"},
           Case{{"export", "pic", "--size=16385x1"},
                2,
                "cardioid: --size needs WxH, each a whole number from 1 to 16384: '16385x1'"},
           Case{{"export", "pic", "--map", "1,2"},
                2,
                "cardioid: --map needs normal, rainbow or sixteen colour numbers 0 to 15 joined "
                "by commas: '1,2'"},
           Case{{"export", "pic", "--method", "fancy"},
                2,
                "cardioid: --method needs cutoff or modular: 'fancy'"},
           Case{{"export", "pic", "--adapter", "vga"},
                2,
                "cardioid: --adapter needs le, ega or cga: 'vga'"},
           Case{{"export", "pic", "--threads", "2"}, 2, "cardioid: unknown option '--threads'"},
           Case{{"export", "pic", "-o"}, 2, "cardioid: -o needs a value"},
           Case{{"export", "pic", "-o", ""}, 2, "cardioid: -o needs a file name"},
           Case{{"export", "none"},
                1,
                "cardioid: cannot open 'none.pic': No such file or directory"},
           Case{{"export", "\x1b[2Jx"},
                1,
                "cardioid: cannot open '\\x1b[2Jx.pic': No such file or directory"},
           Case{{"export", "pic", "-o", "dir.png"},
                1,
                "cardioid: cannot create 'dir.png': Is a directory"},
           Case{{"export", "pic", "-o", "no/such.png"},
                1,
                "cardioid: cannot create 'no/such.png': No such file or directory"},
           Case{{"export", "pic", "-o", "loop.png"},
                1,
                "cardioid: cannot create 'loop.png': Too many levels of symbolic links"},
           Case{{"render"}, 2, "cardioid: a region or --from NAME is needed"},
           Case{{"render", "1,2"},
                2,
                "cardioid: the region '1,2' is not three numbers: cx, cy and Height"},
           Case{{"render", "1,2,3,4"},
                2,
                "cardioid: the region '1,2,3,4' is not three numbers: cx, cy and Height"},
           Case{{"render", "1,2,\x07"},
                2,
                "cardioid: the region '1,2,\\x07' is not three numbers: cx, cy and Height"},
           Case{{"render", "1", "2", "3"},
                2,
                "cardioid: one region is needed, not 3: a region is one word CX,CY,HEIGHT, with "
                "commas, such as -0.5,0,2.5"},
           Case{{"render", "1,2,3", "--size=--help"},
                2,
                "cardioid: --size needs WxH, each a whole number from 1 to 1000000: '--help'"},
           Case{{"render", "1,2,3", "--size", "1000001x1"},
                2,
                "cardioid: --size needs WxH, each a whole number from 1 to 1000000: "
                "'1000001x1'"},
           Case{{"render", "1,2,3", "--size", "1000000x1000001"},
                2,
                "cardioid: --size needs WxH, each a whole number from 1 to 1000000: "
                "'1000000x1000001'"},
           Case{{"render", "1,2,3", "--size", "100000x1000000", "--rows", "999999:1000001"},
                2,
                "cardioid: --rows needs A:B, rows A to B-1 of the 1000000 rows: "
                "'999999:1000001'"},
           Case{{"render", "1,2,3", "--from", "pic"},
                2,
                "cardioid: a region and --from cannot both be given"},
           Case{{"render", "1,2,3", "--size", "10x10", "--rows", "5:5"},
                2,
                "cardioid: --rows needs A:B, rows A to B-1 of the 10 rows: '5:5'"},
           Case{{"render", "1,2,3", "--size", "10x10", "--rows", "0:11"},
                2,
                "cardioid: --rows needs A:B, rows A to B-1 of the 10 rows: '0:11'"},
           Case{{"render", "1,2,3", "--threads", "0"},
                2,
                "cardioid: --threads needs a whole number from 1 to 9999: '0'"},
           Case{{"render", "1,2,3", "--adapter", "cga"}, 2, "cardioid: unknown option '--adapter'"},
           Case{{"render", "--from", "none"},
                1,
                "cardioid: cannot open 'none.par': No such file or directory"},
           Case{{"render", "--from", "short"},
                1,
                "cardioid: cannot read 'short.par': input past end of file"},
           Case{{"render", "1,2,3", "--size", "2x2", "-o", "no/such.png"},
                1,
                "cardioid: cannot create 'no/such.png': No such file or directory"},
           Case{{"render", "0,0,0"},
                2,
                "cardioid: the region '0,0,0' has a Height that is not above 0"},
           Case{{"render", "0,0,-1e-5"},
                2,
                "cardioid: the region '0,0,-1e-5' has a Height that is not above 0"},
           Case{{"render", "nan,0,1"},
                2,
                "cardioid: the region 'nan,0,1' is not three numbers: cx, cy and Height"},
           Case{{"render", "0," + std::string(100001, '1') + ",1"},
                2,
                "cardioid: the region '0," + std::string(78, '1') +
                    "...' has a number of 100001 digits, more than 100000"},
           Case{{"render", "0,0,1", "--iterations", "1"},
                2,
                "cardioid: --iterations needs a whole number from 2 to 1000000000, auto or "
                "auto:MAX: '1'"},
           Case{{"render", "0,0,1", "--iterations", "1000000001"},
                2,
                "cardioid: --iterations needs a whole number from 2 to 1000000000, auto or "
                "auto:MAX: '1000000001'"},
           Case{{"render", "0,0,1", "--iterations", "auto:1"},
                2,
                "cardioid: --iterations needs a whole number from 2 to 1000000000, auto or "
                "auto:MAX: 'auto:1'"},
           Case{{"render", "0,0,1", "--iterations", "auto:"},
                2,
                "cardioid: --iterations needs a whole number from 2 to 1000000000, auto or "
                "auto:MAX: 'auto:'"},
           Case{{"render", "0,0,1", "--arithmetic", "pc", "--iterations", "auto"},
                2,
                "cardioid: --arithmetic pc counts to 255 only; --iterations needs exact"},
           Case{{"render", "0,0,1", "--verify", "100001"},
                2,
                "cardioid: --verify needs K or K:keep, K a whole number from 0 to 100000: "
                "'100001'"},
           Case{{"render", "0,0,1", "--verify", "-1"},
                2,
                "cardioid: --verify needs K or K:keep, K a whole number from 0 to 100000: '-1'"},
           Case{{"render", "0,0,1", "--verify", "64:kept"},
                2,
                "cardioid: --verify needs K or K:keep, K a whole number from 0 to 100000: "
                "'64:kept'"},
           Case{{"render", "0,0,1", "--verify", ":keep"},
                2,
                "cardioid: --verify needs K or K:keep, K a whole number from 0 to 100000: "
                "':keep'"},
           Case{{"render", "0,0,1", "--arithmetic", "pc", "--iterations", "300"},
                2,
                "cardioid: --arithmetic pc counts to 255 only; --iterations needs exact"},
           Case{{"render", "0,0,1", "--arithmetic", "pc", "--method", "smooth"},
                2,
                "cardioid: --method smooth needs --arithmetic exact"},
           Case{{"render", "0,0,1", "--density", "0"},
                2,
                "cardioid: --density needs a number above 0, up to 1000000: '0'"},
           Case{{"render", "1,2,3", "--size", "2x2", "-o", "loop.png"},
                1,
                "cardioid: cannot create 'loop.png': Too many levels of symbolic links"},
           Case{{"import", "region.png", "loop"},
                1,
                "cardioid: cannot create 'loop.par': Too many levels of symbolic links"},
           Case{{"import", "text.png"}, 2, "cardioid: an IMAGE.png and a NAME are needed"},
           Case{{"import", "text.png", "x", "--quiet"}, 2, "cardioid: unknown option '--quiet'"},
           Case{
               {"import", "text.png", "x"}, 1, "cardioid: cannot read 'text.png': not a PNG image"},
           Case{{"import", "none.png", "x"},
                1,
                "cardioid: cannot open 'none.png': No such file or directory"},
           Case{{"import", "dir.png", "x"}, 1, "cardioid: cannot open 'dir.png': Is a directory"},
           Case{{"join", "-o", "out.png"}, 2, "cardioid: the strips to join are needed"},
           Case{{"join", "a.png"}, 2, "cardioid: -o needs a file name"},
           Case{{"join", "text.png", "-o", "out.png"},
                1,
                "cardioid: cannot read 'text.png': Not a PNG file"},
           Case{{"join", "none.png", "-o", "out.png"},
                1,
                "cardioid: cannot open 'none.png': No such file or directory"},
       }) {
    // The quotes make an empty argument visible in a failure: export with an empty name is traced
    // as 'export' ''. The cases share the same checks, so without the trace a failure would not
    // say which one it came from.
    std::string line;
    for (const auto& a : c.args) line += "'" + a + "' ";
    SCOPED_TRACE(line);
    const Result result = session.RunArgs(c.args);
    EXPECT_EQ(result.status, c.status);
    // The newline is part of the prefix, so a message that merely begins with the expected words
    // and then runs on does not pass.
    EXPECT_TRUE(result.err.starts_with(c.error + "\n")) << result.err;
    // A status 2 message is followed by the usage of the verb in question. It is searched for, not
    // compared whole, so its wording can change without touching this table. The space after the
    // verb makes the name match as a whole word.
    if (c.status == 2) {
      EXPECT_NE(result.err.find("\nusage: cardioid " + c.args[0] + " "), std::string::npos)
          << result.err;
    } else {
      // For a file error the one line is everything: a usage after it would fail here.
      EXPECT_EQ(result.err, c.error + "\n");
    }
    // The usage printed after a mistake belongs on standard error, unlike the one asked for with
    // --help, so a pipeline reading standard output gets nothing.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(session.Names(), before);
  }
}

// What a new user trips on is named: the verb meant, the option meant, the
// region's form, the file that is not one, the types of file written.
TEST(VerbErrors, ANewUsersSlipsAreNamedAndNothingWritten) {
  // Here the usage is spelled out for each case instead of being built from args[0], because after
  // an unknown verb the general usage is expected, which starts "cardioid [". An empty `usage`
  // means that nothing may follow the error line.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string error;  // the first line of standard error
    std::string usage;  // the start of the usage after it, for status 2
  };
  Session session;
  session.WriteFile("pic.pic", std::string(400, '\x07'));
  // A complete binary PPM of one pixel: the header, then three bytes of colour. It is refused for
  // its type, not for being damaged.
  session.WriteFile("file.ppm", "P6\n1 1\n255\n\x01\x02\x03");
  const std::vector<std::string> before = session.Names();
  // The end of a message that render and explore must word alike; the cases put the count of
  // regions in front of it.
  const std::string region_form =
      ": a region is one word CX,CY,HEIGHT, with commas, such as -0.5,0,2.5";
  const std::string from_form =
      "cardioid: cannot read 'file.ppm': --from reads a PNG that render wrote (IMAGE.png) or a "
      "work file NAME (NAME.par)";
  // A near miss gets a suggestion, while "pictures" gets the list of verbs and "-q" no hint.
  // "-o=x.png" is unknown as a whole, though long options do take "=", as --size=16385x1 in the
  // first test shows. The ending .TIFF is reported in small letters. The command line is judged
  // before files are opened: x.png and a.png do not exist, yet their cases expect status 2.
  for (const Case& c : {
           Case{{"rendr"}, 2, "cardioid: unknown verb 'rendr': did you mean render?", "cardioid ["},
           Case{{"help"}, 2, "cardioid: unknown verb 'help': did you mean --help?", "cardioid ["},
           Case{{"zom"}, 2, "cardioid: unknown verb 'zom': did you mean zoom?", "cardioid ["},
           Case{{"pictures"},
                2,
                "cardioid: unknown verb 'pictures': the verbs are export, render, join, import, "
                "zoom, find and explore",
                "cardioid ["},
           Case{{"render", "-0.5", "0", "2.5"},
                2,
                "cardioid: one region is needed, not 3" + region_form,
                "cardioid render "},
           Case{{"explore", "-0.5", "0", "2.5"},
                2,
                "cardioid: one region is needed, not 3" + region_form,
                "cardioid explore "},
           Case{{"render", "-0.5,0,2.5", "-size", "8x6"},
                2,
                "cardioid: unknown option '-size': did you mean --size?",
                "cardioid render "},
           Case{{"render", "-0.5,0,2.5", "-q"},
                2,
                "cardioid: unknown option '-q'",
                "cardioid render "},
           Case{{"render", "-0.5,0,2.5", "-o=x.png"},
                2,
                "cardioid: unknown option '-o=x.png'",
                "cardioid render "},
           Case{{"import", "x.png", "x", "-o", "y"},
                2,
                "cardioid: unknown option '-o'",
                "cardioid import "},
           Case{{"render", "--from", "file.ppm"}, 1, from_form, ""},
           Case{{"explore", "--from", "file.ppm"}, 1, from_form, ""},
           Case{{"render", "-0.5,0,2.5", "-o", "out.jpg"},
                2,
                "cardioid: -o names a .jpg file; only .png, .npy or .exr files are written",
                "cardioid render "},
           Case{{"render", "-0.5,0,2.5", "-o", "dir.d/out.TIFF"},
                2,
                "cardioid: -o names a .tiff file; only .png, .npy or .exr files are written",
                "cardioid render "},
           Case{{"export", "pic", "-o", "pic.jpeg"},
                2,
                "cardioid: -o names a .jpeg file; only .png files are written",
                "cardioid export "},
           Case{{"join", "a.png", "-o", "all.tif"},
                2,
                "cardioid: -o names a .tif file; only .png files are written",
                "cardioid join "},
       }) {
    std::string line;
    for (const auto& a : c.args) line += "'" + a + "' ";
    SCOPED_TRACE(line);
    const Result result = session.RunArgs(c.args);
    EXPECT_EQ(result.status, c.status);
    // For status 2 the usage must come directly after the error line, with nothing between:
    // "rendr" expects its message, a newline and then "usage: cardioid [". For status 1 this is
    // the whole output, which the comparison below then checks in full.
    const std::string expected = c.error + "\n" + (c.usage.empty() ? "" : "usage: " + c.usage);
    EXPECT_TRUE(result.err.starts_with(expected)) << result.err;
    if (c.usage.empty()) {
      EXPECT_EQ(result.err, expected);
    }
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(session.Names(), before);
  }
}

// Each verb's --help or -h: its usage on standard output, status 0,
// anywhere among the arguments and whatever else they hold, but not as an
// option's value: that is a value like any other.
TEST(VerbErrors, HelpIsTheUsageOnStandardOutputUnlessItIsAValue) {
  Session session;
  // The first list names its type because the element type is deduced from it; the bare braces
  // after it then convert. In "join -o -h -h" the first -h is the value of -o and only the second
  // asks for help. "render 1,2 --bad --help" holds a bad region and an unknown option, and help
  // still wins over both.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", "--help"},
        {"render", "1,2", "--bad", "--help"},
        {"render", "-h"},
        {"import", "-h", "-o"},
        {"join", "x.png", "--help"},
        {"join", "-o", "-h", "-h"},
        {"explore", "--help"},
        {"explore", "-h"},
        {"explore", "--headless", "--keys", "q", "--help"}}) {
    SCOPED_TRACE(args.front());
    const Result result = session.RunArgs(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with("usage: cardioid " + args.front() + " ")) << result.out;
    EXPECT_EQ(result.err, "");
  }
  // Now the word follows -o, so it names the output: a file called --help or -h must appear,
  // holding a real picture. Loading it and finding the 4 pixels of 4x3 shows that the render ran
  // instead of printing its usage.
  for (const std::string name : {"--help", "-h"}) {
    const Result result = session.RunArgs({"render", "-0.5,0,2.5", "--size", "4x3", "-o", name});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(session.LoadPng(name).width, 4);
  }
}

// -o - onto a terminal writes nothing there: one line, status 2.
TEST(VerbErrors, NoPngOntoATerminal) {
  Session session;
  session.WriteFile("pic.pic", std::string(400, '\x07'));
  // The refusal comes before the work: a.png is never made, yet join must report the terminal and
  // not a missing file.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"export", "pic", "-o", "-"},
                                               {"render", "1,2,3", "--size", "4x4", "-o", "-"},
                                               {"join", "a.png", "-o", "-"}}) {
    SCOPED_TRACE(args.front());
    std::vector<std::string> argv = {CardioidBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    // `out` is left unset, where the progress bar test in render_test.cpp discards it: here
    // standard output itself has to be the terminal.
    SpawnOptions options;
    options.dir = session.Dir();
    const Output run = RunOnTerminal(argv, options);
    EXPECT_EQ(run.status, 2);
    // What the terminal received is compared whole, so a single byte of PNG would fail. The line
    // ends in \r\n because a terminal by default turns a written newline into that pair.
    EXPECT_EQ(run.out,
              "cardioid: a PNG is not written to a terminal: redirect standard output, or name a "
              "file with -o\r\n");
  }
}

// A write that fails partway must leave the directory as it was, both for a new name and for one
// already taken. The 4096 given to Child is the limit these large pictures run into: "File too
// large" is the system's text for a write past the file size limit.
TEST(VerbErrors, AnOutputThatCannotBeWrittenWholeLeavesNothing) {
  Session session;
  session.WriteFile("pic.pic", std::string(400, '\x07'));
  session.WriteFile("old.png", "old");
  const std::vector<std::string> before = session.Names();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", "pic", "--size", "4000x4000", "--method", "modular",
                                 "-o", "new.png"},
        {"render", "-0.5,0,2.5", "--size", "2000x1500", "-o", "old.png"}}) {
    SCOPED_TRACE(args.front());
    Child child(session.Dir(), args, 4096);
    EXPECT_EQ(child.Wait(), 1);
    // The file named in the message is taken from args.back(), so the output name has to stay last
    // in each list.
    EXPECT_EQ(child.Err(), "cardioid: cannot write '" + args.back() + "': File too large\n");
    EXPECT_EQ(session.Names(), before);
    // Names alone would not show that old.png had been emptied or overwritten, so its contents are
    // compared as well.
    EXPECT_EQ(session.ReadFile("old.png"), "old");
  }
}

// How a child ended: `status` is its exit status, or 128 plus the signal's number if a signal
// ended it, and -1 if the pipe for its errors could not be made. `err` is all it wrote on standard
// error.
struct Ended {
  int status;
  std::string err;
};

// Runs `args` in `dir` with standard output on `out`, which is closed here
// once the child has it; `meanwhile` runs before the child is waited for.
// SIGPIPE is at its default in the child, as a shell starts a pipeline.
Ended RunWithOutput(const std::filesystem::path& dir, const std::vector<std::string>& args, int out,
                    const std::function<void()>& meanwhile) {
  int err[2];
  // Close-on-exec keeps these two descriptors themselves out of the program started. A stray copy
  // of the write end would hold back the end of file that the read loop below waits for.
  if (pipe2(err, O_CLOEXEC) != 0) return {-1, "pipe failed"};
  SpawnOptions options;
  options.dir = dir;
  options.out = out;
  options.err = err[1];
  // An ignored signal stays ignored across exec, so a test started with SIGPIPE ignored would pass
  // that on to the child. The default is set only around Spawn and put back at once, since this
  // process has pipes of its own.
  const auto inherited = std::signal(SIGPIPE, SIG_DFL);
  const pid_t pid = Spawn(args, options);
  std::signal(SIGPIPE, inherited);
  // The child now holds its own copies. If this process kept `out`, a read in `meanwhile` would
  // wait for ever should the child end without writing; if it kept err[1], the loop below would
  // never see the end of file.
  close(out);
  close(err[1]);
  // Must come before standard error is read. That loop lasts until the child closes its end, and a
  // child blocked on a full output pipe would never get there unless `meanwhile` had read from the
  // pipe or closed it.
  meanwhile();
  std::string text;
  char buffer[256];
  // read gives 0 at the end of file and -1 on an error, and either stops the loop. Only the n
  // bytes received are appended, as the buffer has no terminating zero. Emptying the pipe before
  // waiting means that a long message cannot block the child.
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(err[0]);
  return {WaitFor(pid), text};
}

// Standard output closed early by its reader ends the verb as it ends cat:
// quietly, by SIGPIPE. A full disk is a write error like any other.
TEST(VerbErrors, StandardOutputClosedEarlyEndsQuietlyBySigpipeAndAFullDiskInOneLine) {
  // The full command line, program first, because it goes straight to Spawn. The picture has to be
  // large: one that fitted into the pipe's buffer could be written whole before the reader closed,
  // and the child would end with status 0.
  const std::vector<std::string> render = {CardioidBinary(),
                                           "render",
                                           "-0.74529,0.113075,0.0015",
                                           "--size",
                                           "1600x1200",
                                           "--method",
                                           "modular",
                                           "--quiet",
                                           "-o",
                                           "-"};
  Session session;
  int pipe_fds[2];
  // Close-on-exec matters for the read end above all. If the child inherited a copy, the pipe
  // would still have a reader after the close below, and no SIGPIPE would come.
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  const Ended closed = RunWithOutput(session.Dir(), render, pipe_fds[1], [&] {
    char head[100];
    // The read waits until the child has written something, so the pipe is closed in the middle of
    // the output and not before it begins. The write end is closed by RunWithOutput, the read end
    // here.
    EXPECT_EQ(read(pipe_fds[0], head, sizeof head), static_cast<ssize_t>(sizeof head));
    close(pipe_fds[0]);
  });
  // On Linux SIGPIPE is 13, so the status is 141, the value a shell reports. The empty error text
  // below shows that the child did not report a failed write first.
  EXPECT_EQ(closed.status, 128 + SIGPIPE);
  EXPECT_EQ(closed.err, "");

  // A Linux device on which writes fail with "No space left on device", so a full disk can be
  // tested without filling one.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  // Nothing has to happen while the child runs, as there is no reader to play; RunWithOutput
  // closes `full`.
  const Ended on_full = RunWithOutput(session.Dir(), render, full, [] {});
  EXPECT_EQ(on_full.status, 1);
  EXPECT_EQ(on_full.err, "cardioid: cannot write 'standard output': No space left on device\n");
  // No input files were made in this session, so the directory must still be empty after both
  // runs: writing to standard output leaves no temporary file there, even when cut short.
  EXPECT_EQ(session.Names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace cardioid::testing
