// The languages the client offers, in the order the settings list them. Each has its message
// table ../i18n/<code>.js (en.js holds every key), the name it is listed by, the other spellings
// of it that a configuration may hold (aliases; "" is no language set), and the words of the
// tray menu. The tray matches a language by its code, or by one of tray.codes, exactly as
// written: no alias, no other case.
//
// The client reads this file too (it is built into the program): the value exported below is
// JSON, so it takes no comments, no trailing commas and double quotes only.
export default [
    {
        "code": "en",
        "name": "English",
        "aliases": ["", "en-US"],
        "tray": {"open": "Open", "exit": "Exit"}
    },
    {
        "code": "zh",
        "name": "简体中文",
        "aliases": ["zh-CN"],
        "tray": {"open": "打开", "exit": "关闭"}
    },
    {
        "code": "zh-TW",
        "name": "繁體中文",
        "aliases": ["zh-HK"],
        "tray": {"open": "打開", "exit": "關閉", "codes": ["zh-HK"]}
    },
    {
        "code": "de-DE",
        "name": "Deutsch",
        "aliases": ["de"],
        "tray": {"open": "Geöffnet", "exit": "in der Nähe"}
    },
    {
        "code": "ja",
        "name": "日本語",
        "aliases": [],
        "tray": {"open": "オープン", "exit": "クローズ"}
    },
    {
        "code": "ru",
        "name": "Русский",
        "aliases": [],
        "tray": {"open": "открытым", "exit": "близко"}
    },
    {
        "code": "ko",
        "name": "한국어",
        "aliases": [],
        "tray": {"open": "열린", "exit": "가까운"}
    }
];
