// The page's own profile files, relative to the application directory.
export const MODES_FILE = 'view/xml/configuration.xml';
export const MODES_DEFAULT_FILE = 'view/xml/configuration.default.xml';
export const MODES_XPATH = '/conf/modeSetting';
