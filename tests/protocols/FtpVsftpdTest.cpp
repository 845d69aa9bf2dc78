// Downloads from a real FTP server on loopback, in active and passive mode, anonymous
// and with a password; every file is compared with the source byte for byte.
#include "FtpHarness.h"
#include "OwnFiles.h"
#include "engine/ErrorText.h"
#include "engine/TargetFile.h"
#include "peers/FtpPeer.h"
#include "peers/TestFiles.h"
#include "protocols/FtpTransfer.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vireo;
using namespace vireo::test;

namespace {
class FtpVsftpd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureTestApp();
        server = new FtpPeer;
        ASSERT_TRUE(server->Start());
        source = RandomBytes(3 * 1024 * 1024 + 17, 11);
        server->Put("pub/dir/data.bin", source);
        server->Put("my file 12 Jan 1 2020.bin", source.left(70000));
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    std::string Url(const std::string& path) { return FtpUrl(server->Port(), path); }
    void WritePartial(const std::string& name, const QByteArray& bytes) {
        ASSERT_TRUE(WriteOwnFile(h.Path(name), bytes));
    }

    static FtpPeer* server;
    static QByteArray source;
    FtpHarness h;
};
FtpPeer* FtpVsftpd::server = nullptr;
QByteArray FtpVsftpd::source;
} // namespace

TEST_F(FtpVsftpd, ActiveModeDownloadIsIdenticalAndLogged) {
    h.Start(Url("/pub/dir/data.bin"));
    ASSERT_TRUE(h.WaitDone());
    EXPECT_EQ(h.finished, 1);
    EXPECT_TRUE(h.File("data.bin") == source);
    EXPECT_TRUE(TargetFile::IsStampedComplete(h.Path("data.bin")));
    EXPECT_EQ(h.shownSizes, std::vector<int64_t>{source.size()});

    std::vector<std::string> sent = h.Records('O');
    ASSERT_EQ(sent.size(), 12u) << h.LogText();
    EXPECT_EQ(sent[0], "USER anonymous");
    // The log shows a placeholder; the server got the built-in address.
    EXPECT_EQ(sent[1], "PASS user@host");
    EXPECT_TRUE(server->Log().contains(FtpTransfer::kAnonymousPassword));
    EXPECT_EQ(sent[2], "SYST");
    EXPECT_EQ(sent[3], "CWD /pub/dir");
    EXPECT_EQ(sent[4].rfind("PORT 127,0,0,1,", 0), 0u) << sent[4];
    EXPECT_EQ(sent[5], "TYPE A");
    EXPECT_EQ(sent[6], "LIST -L data.bin");
    // The modification time is kept with the file, so a resume can tell a changed file.
    EXPECT_EQ(sent[7], "MDTM data.bin");
    EXPECT_EQ(sent[8].rfind("PORT 127,0,0,1,", 0), 0u) << sent[8];
    EXPECT_NE(sent[8], sent[4]); // a listener of its own for the file
    EXPECT_EQ(sent[9], "TYPE I");
    EXPECT_EQ(sent[10], "RETR data.bin");
    EXPECT_EQ(sent[11], "QUIT");
    TargetFile file;
    ASSERT_TRUE(file.Open(h.Path("data.bin")));
    EXPECT_EQ(file.Validators().total, source.size());
    EXPECT_EQ(file.Validators().mdtm.size(), 14u) << file.Validators().mdtm;
    EXPECT_TRUE(h.LogHas(
        " ! connecting server: 127.0.0.1, port: " + std::to_string(server->Port()) + "\r\n"));
    EXPECT_TRUE(h.LogHas(" I 220 (vsFTPd"));
    EXPECT_TRUE(h.LogHas(" R receiving data\r\n"));
    EXPECT_TRUE(h.LogHas(" ! file received (" + std::to_string(source.size()) +
                         " bytes) in 1 attemps\r\n"));
}

TEST_F(FtpVsftpd, AWriteTheDiskRefusesFailsTheItemAsDiskFull) {
    // Larger than what the system buffers at once, so that the refused writes are those
    // of blocks passed straight from the socket to the file.
    const QByteArray big = RandomBytes(24 * 1024 * 1024, 12);
    server->Put("big.bin", big);
    {
        FileSizeCap cap(12 * 1024 * 1024);
        h.Start(Url("/big.bin"));
        ASSERT_TRUE(h.WaitDone());
    }
    EXPECT_EQ(h.finished, 0);
    EXPECT_EQ(h.failed, 1);
    EXPECT_EQ(h.error, ErrDiskFull);
    // What was written stays for a resume: the start of the file, unstamped as whole.
    QByteArray kept = h.File("big.bin");
    EXPECT_GT(kept.size(), 0);
    EXPECT_LE(kept.size(), 12 * 1024 * 1024);
    EXPECT_TRUE(kept == big.left(kept.size()));
    EXPECT_FALSE(TargetFile::IsStampedComplete(h.Path("big.bin")));
}

TEST_F(FtpVsftpd, PassiveModeAsksWithEpsv) {
    Settings().SetInt(keys::FtpPassive, 1);
    h.Start(Url("/pub/dir/data.bin"));
    ASSERT_TRUE(h.WaitDone());
    EXPECT_EQ(h.finished, 1);
    EXPECT_TRUE(h.File("data.bin") == source);
    std::vector<std::string> sent = h.Records('O');
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "EPSV"), 2) << h.LogText();
    for (const std::string& command : sent)
        EXPECT_NE(command.rfind("PORT", 0), 0u) << command;
}

TEST_F(FtpVsftpd, ResumesAPartialFileWithRest) {
    WritePartial("data.bin", source.left(1000000));
    h.Start(Url("/pub/dir/data.bin"), true);
    ASSERT_TRUE(h.WaitDone());
    EXPECT_EQ(h.finished, 1);
    EXPECT_TRUE(h.File("data.bin") == source);
    EXPECT_TRUE(h.LogHas(" O REST 1000000\r\n"));
    EXPECT_TRUE(h.LogHas(" I 350 "));
}

TEST_F(FtpVsftpd, WholeFileOnDiskFinishesWithoutRetr) {
    // Stamped incomplete (stopped before the stamp): the server's listing tells.
    WritePartial("data.bin", source);
    h.Start(Url("/pub/dir/data.bin"), true);
    ASSERT_TRUE(h.WaitDone());
    EXPECT_EQ(h.finished, 1);
    EXPECT_TRUE(h.File("data.bin") == source);
    EXPECT_FALSE(h.LogHas("RETR"));
    EXPECT_FALSE(h.LogHas("REST"));
    EXPECT_TRUE(h.LogHas(" ! file received (" + std::to_string(source.size()) + " bytes)"));
}

TEST_F(FtpVsftpd, NameWithSpacesAtTheRoot) {
    // The name holds what looks like a size and a date; the listing still gives the size.
    h.Start(Url("/my%20file%2012%20Jan%201%202020.bin"));
    ASSERT_TRUE(h.WaitDone());
    EXPECT_EQ(h.finished, 1);
    EXPECT_TRUE(QFile(QString::fromStdString(h.item->TargetPath())).size() == 70000)
        << h.item->TargetPath();
    EXPECT_TRUE(ReadWholeFile(QString::fromStdString(h.item->TargetPath())) == source.left(70000));
    EXPECT_EQ(h.shownSizes, std::vector<int64_t>{70000});
    EXPECT_TRUE(h.LogHas(" O CWD /\r\n"));
    EXPECT_TRUE(h.LogHas(" O RETR my file 12 Jan 1 2020.bin\r\n"));
}

TEST_F(FtpVsftpd, MissingFileFailsAsNotFound) {
    h.Start(Url("/pub/none.bin"));
    ASSERT_TRUE(h.WaitDone());
    EXPECT_EQ(h.error, 404);
    EXPECT_TRUE(h.LogHas(" I 550 "));
}

TEST(FtpVsftpdLogin, PasswordLoginAndRefusal) {
    if (!FtpPeer::PasswordLoginAvailable())
        GTEST_SKIP() << "password logins need root, pam_userdb and perl DB_File";
    FtpPeer server;
    server.SetLogin("alice", "s3cret:x");
    ASSERT_TRUE(server.Start());
    const QByteArray data = RandomBytes(300000, 5);
    server.Put("mine.bin", data);

    FtpHarness h;
    h.Start("ftp://alice:s3cret%3Ax@127.0.0.1:" + std::to_string(server.Port()) + "/mine.bin");
    ASSERT_TRUE(h.WaitDone());
    EXPECT_EQ(h.finished, 1);
    EXPECT_TRUE(h.File("mine.bin") == data);
    EXPECT_TRUE(h.LogHas(" O USER alice\r\n"));
    EXPECT_TRUE(h.LogHas(" O PASS ********\r\n"));
    for (const std::string& command : h.Records('O'))
        EXPECT_EQ(command.find("s3cret"), std::string::npos) << command;

    FtpHarness refused;
    refused.Start("ftp://alice:wrong@127.0.0.1:" + std::to_string(server.Port()) + "/mine.bin");
    ASSERT_TRUE(refused.WaitDone());
    EXPECT_EQ(refused.error, 401);
    EXPECT_EQ(refused.credentialRequests, 1);
    EXPECT_EQ(refused.item->ErrorText(), "unauthorized");
    EXPECT_TRUE(refused.LogHas(" O PASS *****\r\n"));
    EXPECT_TRUE(refused.LogHas(" I 530 "));
}
