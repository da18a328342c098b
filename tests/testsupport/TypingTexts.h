#pragma once

// The texts that the typing tests type and paste into real programs: each
// must arrive exactly. ASCII with punctuation (100 characters), Chinese with
// full-width punctuation (60), mixed Chinese, English and digits (120),
// characters beyond the basic plane (emoji and U+20000), line breaks and a
// tab, and a Chinese paragraph of 600 characters. Also where a received text
// first differs from the one sent, for the failure message.

#include <QString>
#include <QVector>

namespace TypingTexts {

inline const QString kAscii = QStringLiteral("Voice typing, tested: 42 words/min? Yes! (a+b)*c = d; x<y>z [ok] {fine} #1 @home $5 50% ~/path-file.");
inline const QString kChinese = QStringLiteral("今天天气很好，我们一起去公园散步吧！路边的花开得正艳，孩子们在草地上奔跑、欢笑。你听，远处传来悠扬歌声：多么美好的一天？");
inline const QString kMixed = QStringLiteral("Corvane 语音输入 version 2.5 支持中文和English混合输入，例如：明天上午10点在3号会议室开会，参会人员有Alice、Bob和王小明，请提前15分钟到场带laptop和charger，地址是Main St 88号。");
inline const QString kBeyondBasicPlane = QStringLiteral("表情\U0001F600\U0001F44D\U0001F389和\U00020000字 ok");
inline const QString kParagraph = QStringLiteral("春天来了，大地苏醒，万物复苏。田野里的小草从泥土中探出头来，嫩绿嫩绿的，像是给大"
                       "地铺上了一层柔软的地毯。河边的柳树抽出了新的枝条，在微风中轻轻摇摆，仿佛一位少女"
                       "在梳理她长长的秀发。桃花、杏花、梨花竞相开放，红的像火，粉的像霞，白的像雪，把整"
                       "个村庄装点得如同一幅美丽的画卷。蜜蜂和蝴蝶在花丛中飞来飞去，忙着采集花粉。燕子从"
                       "南方飞回来了，在屋檐下筑起了新巢。农民伯伯们也开始忙碌起来，他们扛着锄头走向田间"
                       "，播下希望的种子。孩子们脱下厚厚的棉衣，在草地上放风筝、做游戏，欢声笑语回荡在空"
                       "中。学校里，同学们在老师的带领下学习科学知识，探索自然的奥秘。图书馆里坐满了认真"
                       "读书的学生，他们的眼睛里闪烁着求知的光芒。城市的街道上，行人来来往往，商店里挤满"
                       "了购物的顾客，公园里有人在晨练，有人在下棋，还有人在湖边钓鱼。科学家们正在实验室"
                       "里研究新的技术，希望用语音识别让电脑听懂人们说的每一句话，把声音变成准确的文字，"
                       "输入到任何一个程序里面。这项技术可以帮助不方便打字的人，也能让写作变得更加轻松。"
                       "医生可以用它记录病历，记者可以用它整理采访，学生可以用它做笔记。春天是播种的季节"
                       "，也是充满希望的季节。只要我们辛勤耕耘，到了秋天就一定会有丰硕的收获。让我们珍惜"
                       "美好的春光，努力学习，认真工作，用自己的双手创造更加美好的明天。时间过得很快，一"
                       "转眼春天就要过去了，夏天的脚步已经悄悄临近，荷塘里的荷叶慢慢长大，知了也开始在。");
inline const QString kLineBreakAndTab = QStringLiteral("line one\nline two\tcolumn");

// A text with its line breaks and tabs shown.
inline QString visible(const QString& text)
{
    QString shown = text;
    shown.replace('\n', QLatin1String("\\n")).replace('\t', QLatin1String("\\t")).replace('\r', QLatin1String("\\r"));
    return shown;
}

// Where two texts first differ, for the failure message.
inline QString difference(const QString& got, const QString& expected)
{
    const QVector<uint> a = got.toUcs4();
    const QVector<uint> b = expected.toUcs4();
    int at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const auto around = [at](const QVector<uint>& cps) {
        return visible(QString::fromUcs4(cps.mid(qMax(0, at - 3), 8).constData(), qMin(8, int(cps.size()) - qMax(0, at - 3))));
    };
    return QStringLiteral("%1 of %2 characters, first difference at %3: got \"%4\", expected \"%5\"")
        .arg(a.size())
        .arg(b.size())
        .arg(at)
        .arg(around(a), around(b));
}

} // namespace TypingTexts
