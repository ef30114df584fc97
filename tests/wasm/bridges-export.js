
export { morvikFromModule };
