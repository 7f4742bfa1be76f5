// Index letters of common Chinese surname and given-name characters, for
// alphabetical contact lists. Rows are applied in order; a later row wins.
#include "util/text/text_util.h"

namespace fenk::text_util {

namespace {
struct Row {
    char letter;
    const char16_t* chars;
};

// A character listed under two letters keeps the later one: 单 stands in the D row and again in the
// S row, so it ends as S. Moving rows can therefore change results, while a repeat inside one row,
// such as 丽, does nothing.
const Row kRows[] = {
    {'A', u"阿啊哀爱安岸昂奥澳傲"},
    {'B', u"巴八白百柏班包宝保鲍北贝本毕边卞别冰丙秉波伯博卜步布板宾彬斌滨标彪"},
    {'C', u"才蔡曹岑柴常昌长畅超车陈晨成程承诚池迟崇楚储褚春淳慈从崔翠聪村存"},
    {'D', u"达大代戴丹单道邓狄丁定东董杜段端敦多朵德登迪典殿蝶冬栋豆都"},
    {'E', u"鄂恩尔二娥"},
    {'F', u"法樊范方房费丰封冯凤符福傅富付芳菲飞斐芬峰锋"},
    {'G', u"甘高葛耿龚宫巩贡古谷顾关管广桂郭国果光贵刚钢歌格功恭"},
    {'H', u"哈海韩杭郝何和贺赫衡弘洪侯后胡花华怀桓黄惠霍浩昊皓虹鸿宏辉慧"},
    {'J', u"姬吉纪季济冀贾简江姜蒋焦金晋靳井景敬静九鞠居巨菊娟军君俊骏杰洁佳嘉家建剑健娇杰锦"},
    {'K', u"卡开凯康柯可克孔寇库匡况魁坤昆阔"},
    {'L',
     u"拉来赖兰蓝郎朗劳老乐雷冷黎李理力历厉立利连廉练梁林凌刘柳龙隆娄卢鲁陆路吕栾罗骆洛丽莉玲琳磊亮"
     u"丽莲楼"},
    {'M', u"马麦满毛茅梅蒙孟米苗闵明莫牟穆慕木敏美梦妙铭"},
    {'N', u"那纳南倪宁牛钮农聂宁娜妮楠念"},
    {'O', u"欧区鸥偶"},
    {'P', u"潘庞裴彭皮平蒲浦朴濮攀佩鹏萍"},
    {'Q', u"戚漆齐祁钱强乔谯秦邱丘秋裘屈瞿曲全权阙琪琦倩青清晴庆琴芹"},
    {'R', u"冉饶任荣容阮瑞芮润若然仁蓉"},
    {'S', u"撒萨赛桑沙山单商尚邵佘申沈盛施石时史寿舒帅双水司宋苏孙索三森珊莎胜诗书淑顺思松"},
    {'T', u"塔台太谈谭汤唐陶滕田童涂屠图天亭婷桃涛腾通彤"},
    {'W', u"挖瓦万汪王危韦卫魏温文闻翁巫邬吴伍武务旺伟薇威维雯薇伟"},
    {'X', u"昔西奚郗席夏鲜咸冼向项萧肖谢辛邢熊胥徐许宣薛荀小晓欣馨新鑫雪秀霞翔祥星兴旭轩萱"},
    {'Y',
     u"压鸭牙闫严言阎颜晏燕杨阳仰姚叶伊易殷尹应英雍尤游于余鱼俞虞禹郁喻元袁岳云恽月玉雨宇羽艳燕洋怡"
     u"依奕义勇永优悦韵"},
    {'Z', u"匝咱臧曾查翟詹湛张章赵甄郑钟仲周朱诸祝庄卓宗邹祖左子自紫梓志智忠中珍振正知政"},
};
}  // namespace

const QHash<char32_t, QChar>& gb2312Pinyin() {
    // Built by the first caller, once even if several threads arrive together, and only read
    // afterwards, so the returned reference stays good until exit.
    static const QHash<char32_t, QChar> table = [] {
        QHash<char32_t, QChar> t;
        for (const Row& row : kRows) {
            const QString chars = QString::fromUtf16(row.chars);
            // Keys are whole code points, as initialLetterOf looks them up, so a character stored
            // as a surrogate pair would also match.
            for (char32_t cp : chars.toUcs4()) t.insert(cp, QChar(row.letter));
        }
        return t;
    }();
    return table;
}

}  // namespace fenk::text_util
